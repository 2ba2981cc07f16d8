// Allowed: the platform layer includes OS headers.
#include <fcntl.h>
#include <unistd.h>
