/* The compressed web root, included whole; the index table gives each file's place in it. */
    .section .rodata
    .global zolt_web_root_blob
    .type zolt_web_root_blob, @object
    .balign 16
zolt_web_root_blob:
    .incbin ZOLT_WEB_ROOT_BLOB
    .byte 0
    .size zolt_web_root_blob, . - zolt_web_root_blob
    .section .note.GNU-stack,"",@progbits
