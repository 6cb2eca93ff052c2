/* SPDX-License-Identifier: MIT
 * What each ARMv6 program (-DHWB_PROGRAM) or shared library carries of its
 * own, hidden, in place of the ARMv7 copies in gcc's crtbegin and glibc's
 * libc_nonshared.a: __dso_handle, under which the C and C++ runtimes register
 * its exit and fork handlers (its own address in a shared library, 0 in a
 * program), the calls that register them with it, and the thread pointer. */
typedef void (*handler)(void);

#ifdef HWB_PROGRAM
__attribute__((visibility("hidden"))) void* __dso_handle = 0;
#else
__attribute__((visibility("hidden"))) void* __dso_handle = &__dso_handle;
#endif

int __cxa_atexit(void (*function)(void*), void* argument, void* dso);
int __cxa_at_quick_exit(void (*function)(void*), void* dso);
int __register_atfork(handler prepare, handler parent, handler child, void* dso);

/* A handler of no argument runs the same when called with one. */
static void (*with_argument(handler function))(void*) {
  union {
    handler without;
    void (*with)(void*);
  } both = {function};
  return both.with;
}

__attribute__((visibility("hidden"))) int atexit(handler function) {
  return __cxa_atexit(with_argument(function), 0, __dso_handle);
}

__attribute__((visibility("hidden"))) int at_quick_exit(handler function) {
  return __cxa_at_quick_exit(with_argument(function), __dso_handle);
}

__attribute__((visibility("hidden"))) int pthread_atfork(handler prepare, handler parent, handler child) {
  return __register_atfork(prepare, parent, child, __dso_handle);
}

/* The thread pointer through the kernel's helper at 0xffff0fe0, which every
 * ARM Linux kernel for ARMv6 maps: returns it in r0 and changes nothing else. */
__asm__(
    "\t.text\n"
    "\t.align 2\n"
    "\t.globl __aeabi_read_tp\n"
    "\t.hidden __aeabi_read_tp\n"
    "\t.type __aeabi_read_tp, %function\n"
    "__aeabi_read_tp:\n"
    "\tmvn r0, #0xf000\n"
    "\tsub pc, r0, #31\n"
    "\t.size __aeabi_read_tp, . - __aeabi_read_tp\n");
