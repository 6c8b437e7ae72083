// TARVO_INCBIN(name, "file"): pulls a file into the program's read-only data
// at build time, as the arrays `name` (its first byte) and `name_end` (one
// past its last byte), both with C linkage. The assembler reads the file, so
// the path is one the build machine can open.
//
// The section directives and the spelling of symbols differ between object
// formats: ELF (Linux) has .rodata and returns with .previous; COFF (Windows)
// has .rdata and goes back to .text, where the compiler expects to be after
// a top-level asm. Symbols carry the target's label prefix ("_" on 32-bit
// Windows, nothing elsewhere).
#pragma once

#if defined(_WIN32)
#define TARVO_INCBIN_SECTION ".section .rdata,\"dr\"\n"
#define TARVO_INCBIN_RESTORE ".text\n"
#else
#define TARVO_INCBIN_SECTION ".section .rodata\n"
#define TARVO_INCBIN_RESTORE ".previous\n"
#endif

#define TARVO_INCBIN_STR2(x) #x
#define TARVO_INCBIN_STR(x) TARVO_INCBIN_STR2(x)
#define TARVO_INCBIN_SYM(name) TARVO_INCBIN_STR(__USER_LABEL_PREFIX__) #name

#define TARVO_INCBIN(name, file)                                                            \
  extern "C" const unsigned char name[];                                                    \
  extern "C" const unsigned char name##_end[];                                              \
  asm(TARVO_INCBIN_SECTION ".global " TARVO_INCBIN_SYM(name) "\n.global " TARVO_INCBIN_SYM( \
      name##_end) "\n" TARVO_INCBIN_SYM(name) ":\n.incbin \"" file                          \
                                              "\"\n" TARVO_INCBIN_SYM(name##_end) ":\n" TARVO_INCBIN_RESTORE)
