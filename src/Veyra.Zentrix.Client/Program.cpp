// SPDX-License-Identifier: GPL-3.0-or-later
// Entry point of every process role of lumora.
int main()
{
    return 0;
}
