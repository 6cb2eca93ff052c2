/* SPDX-License-Identifier: MIT
 * A program's entry point for ARMv6 in ARM state: hands argc, argv and the
 * dynamic loader's finaliser to glibc's __libc_start_main, which runs the
 * constructors and main. Position-independent, for PIE and fixed-address
 * programs alike. */
	.syntax unified
	.arch armv6
	.arm

	.text
	.align 2
	.globl _start
	.type _start, %function
_start:
	.fnstart
	.cantunwind
	/* The outermost frame: no caller to return or unwind to. */
	mov fp, #0
	mov lr, #0
	/* The kernel's stack: argc, then argv. */
	pop {r1}
	mov r2, sp
	/* __libc_start_main(main, argc, argv, init, fini, rtld_fini, stack_end):
	   the last three on the stack, init and fini unused since glibc 2.34. */
	push {r2}
	push {r0}
	mov r3, #0
	push {r3}
	ldr r0, .Lmain
.Lpc:
	add r0, pc, r0
	bl __libc_start_main
	/* Not reached: __libc_start_main exits. */
	bl abort
	.align 2
.Lmain:
	.word main - (.Lpc + 8)
	.fnend
	.size _start, . - _start

	/* Start of the data, as programs that scan it (garbage collectors) find it. */
	.data
	.align 2
	.globl __data_start
__data_start:
	.word 0
	.weak data_start
	.set data_start, __data_start

	/* glibc's mark of a program built against its current stdio. */
	.section .rodata
	.align 2
	.globl _IO_stdin_used
	.type _IO_stdin_used, %object
	.size _IO_stdin_used, 4
_IO_stdin_used:
	.word 0x20001

	.section .note.GNU-stack, "", %progbits
