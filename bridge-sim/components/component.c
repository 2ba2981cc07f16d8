/* A broker client component of the stand-in bridge. The bridge only requires the file to be present
 * in DLL_New; it exports its identity so that it is a real library like the ones it stands for. */
#ifndef ZOLT_COMPONENT_PLATFORM
#error "ZOLT_COMPONENT_PLATFORM must name the platform"
#endif

__attribute__((visibility("default"))) const char *zolt_component_platform(void) { return ZOLT_COMPONENT_PLATFORM; }

__attribute__((visibility("default"))) const char *zolt_component_version(void) { return "ZoltSim " ZOLT_COMPONENT_PLATFORM " 1.0"; }
