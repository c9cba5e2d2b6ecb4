// SPDX-License-Identifier: GPL-3.0-or-later
// The functions that the lazily bound fixture calls into.
volatile int lumora_lazy_calls;

void lumora_lazy_first(void)
{
    ++lumora_lazy_calls;
}

void lumora_lazy_second(void)
{
    ++lumora_lazy_calls;
}
