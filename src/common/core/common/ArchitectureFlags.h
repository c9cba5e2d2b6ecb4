// SPDX-License-Identifier: GPL-3.0-or-later
// Processor architectures: the platform's single value and the flag set that records carry
// (signed 32-bit on the wire).
#pragma once

#include "common/base/system/PlatformEnums.h"

#include <cstdint>
#include <optional>
#include <type_traits>

namespace Veyra::Common {

// The processor architecture of a process or machine (the numbers of .NET's enumeration).
enum class Architecture : std::int32_t {
    X86 = 0,
    X64 = 1,
    Arm = 2,
    Arm64 = 3,
    Wasm = 4,
    S390x = 5,
    LoongArch64 = 6,
    Armv6 = 7,
    Ppc64le = 8,
    RiscV64 = 9,
};

class ArchitectureEnumExtensions
{
public:
    ArchitectureEnumExtensions() = delete;

    // The flag of the architecture; with includeCompatible also the flag of the architecture it
    // runs code of (X64 with X86, Arm64 with Arm). Nothing for an architecture without a flag.
    static constexpr std::optional<ArchitectureFlags> TryConvert(Architecture architecture,
                                                                 bool includeCompatible = false) noexcept
    {
        switch (architecture) {
        case Architecture::X86:
            return ArchitectureFlags::X86;
        case Architecture::X64:
            return includeCompatible ? ArchitectureFlags::X64 | ArchitectureFlags::X86 : ArchitectureFlags::X64;
        case Architecture::Arm:
            return ArchitectureFlags::Arm;
        case Architecture::Arm64:
            return includeCompatible ? ArchitectureFlags::Arm64 | ArchitectureFlags::Arm : ArchitectureFlags::Arm64;
        case Architecture::Wasm:
            return ArchitectureFlags::Wasm;
        case Architecture::S390x:
            return ArchitectureFlags::S390x;
        case Architecture::LoongArch64:
            return ArchitectureFlags::LoongArch64;
        case Architecture::Armv6:
            return ArchitectureFlags::Armv6;
        case Architecture::Ppc64le:
            return ArchitectureFlags::Ppc64le;
        case Architecture::RiscV64:
            break;
        }
        return std::nullopt;
    }

    // The architecture this program was built for.
    static constexpr Architecture ProcessArchitecture() noexcept
    {
#if defined(__x86_64__)
        return Architecture::X64;
#elif defined(__i386__)
        return Architecture::X86;
#elif defined(__aarch64__)
        return Architecture::Arm64;
#elif defined(__arm__)
        return Architecture::Arm;
#elif defined(__s390x__)
        return Architecture::S390x;
#elif defined(__loongarch64)
        return Architecture::LoongArch64;
#elif defined(__powerpc64__) && defined(__LITTLE_ENDIAN__)
        return Architecture::Ppc64le;
#elif defined(__riscv) && __riscv_xlen == 64
        return Architecture::RiscV64;
#elif defined(__wasm__)
        return Architecture::Wasm;
#else
#error "unknown processor architecture"
#endif
    }
};

} // namespace Veyra::Common
