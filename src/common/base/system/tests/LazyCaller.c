// SPDX-License-Identifier: GPL-3.0-or-later
// A library linked for lazy binding, as a distribution's C++ runtime or a person's preload is:
// each function puts a secret into the vector registers (unmasked only there) and then makes its
// first call into the other library, through a slot that the loader binds at that call.
extern void lumora_lazy_first(void);
extern void lumora_lazy_second(void);

static void load_registers(const unsigned char* masked)
{
#if defined(__x86_64__)
    __asm__ volatile("movdqu (%0), %%xmm0\n\t"
                     "movl $0x5a5a5a5a, %%eax\n\t"
                     "movd %%eax, %%xmm1\n\t"
                     "pshufd $0, %%xmm1, %%xmm1\n\t"
                     "pxor %%xmm1, %%xmm0\n\t"
                     "movdqa %%xmm0, %%xmm1\n\t"
                     "movdqa %%xmm0, %%xmm2\n\t"
                     "movdqa %%xmm0, %%xmm3\n\t"
                     "movdqa %%xmm0, %%xmm4\n\t"
                     "movdqa %%xmm0, %%xmm5\n\t"
                     "movdqa %%xmm0, %%xmm6\n\t"
                     "movdqa %%xmm0, %%xmm7\n\t"
                     :
                     : "r"(masked)
                     : "eax", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "memory");
#else
    (void)masked;
#endif
}

void lumora_lazy_call_first(const unsigned char* masked)
{
    load_registers(masked);
    lumora_lazy_first();
}

void lumora_lazy_call_second(const unsigned char* masked)
{
    load_registers(masked);
    lumora_lazy_second();
}
