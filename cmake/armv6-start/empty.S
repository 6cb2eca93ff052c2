/* SPDX-License-Identifier: MIT
 * Nothing: the frames gcc's link puts around every program and shared
 * library (crti, crtn, crtend) have nothing to add on ARM EABI, where
 * constructors run from .init_array and unwinding reads .ARM.exidx. */
	.syntax unified
	.arch armv6
	.arm
	.section .note.GNU-stack, "", %progbits
