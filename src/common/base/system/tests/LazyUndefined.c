// SPDX-License-Identifier: GPL-3.0-or-later
// A library that leaves a function to be bound lazily that nothing defines, as preloaded
// libraries do that call into a program they expect to find: it loads, and fails only if called.
extern void lumora_lazy_nowhere(void);

void lumora_lazy_undefined(void)
{
    lumora_lazy_nowhere();
}
