// SPDX-License-Identifier: GPL-3.0-or-later
// The binding on Linux with the GNU C library: the loaded objects from dl_iterate_phdr, their
// function slots from DT_JMPREL, each symbol looked up with dlvsym/dlsym as the loader's own lazy
// fixup looks it up (the global scope first, then the library's own dependencies).
#include "common/base/system/LibraryBinding.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/auxv.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Veyra::Common {

namespace {

#if defined(__x86_64__)
constexpr std::uint32_t JumpSlot = R_X86_64_JUMP_SLOT;
#elif defined(__aarch64__)
constexpr std::uint32_t JumpSlot = R_AARCH64_JUMP_SLOT;
#endif

using Address = ElfW(Addr);
using Dyn = ElfW(Dyn);
using Half = ElfW(Half);
using Phdr = ElfW(Phdr);
using Rela = ElfW(Rela);
using Sym = ElfW(Sym);
using Verdaux = ElfW(Verdaux);
using Verdef = ElfW(Verdef);
using Vernaux = ElfW(Vernaux);
using Verneed = ElfW(Verneed);
using Word = ElfW(Word);

struct Range {
    Address From = 0;
    Address To = 0;
    bool Contains(Address address, std::size_t size = 1) const { return address >= From && address + size <= To; }
};

// A loaded object as the loader listed it.
struct LoadedObject {
    std::string Name;
    Address Base = 0;
    Address Dynamic = 0;
    bool Main = false;
    std::vector<Range> Mapped;
    std::vector<Range> Writable;
    Range Relro;

    bool Inside(Address address) const
    {
        for (const Range& range : Mapped) {
            if (range.Contains(address)) {
                return true;
            }
        }
        return false;
    }
};

// What the dynamic section of an object says about its function slots.
struct Dynamic {
    const Rela* Slots = nullptr;
    std::size_t SlotCount = 0;
    const Sym* Symbols = nullptr;
    const char* Strings = nullptr;
    std::size_t StringsSize = 0;
    const Half* Versions = nullptr;
    const Verneed* Needed = nullptr;
    std::size_t NeededCount = 0;
    const Verdef* Defined = nullptr;
    std::size_t DefinedCount = 0;
    bool BoundAtLoad = false;
};

// The loader relocates some address entries of a dynamic section in place and leaves the others
// as they were linked: an entry below the object's base is one left as linked.
Address Absolute(const LoadedObject& object, Address value)
{
    return value < object.Base ? object.Base + value : value;
}

Dynamic ReadDynamic(const LoadedObject& object)
{
    Dynamic read;
    std::size_t slotBytes = 0;
    bool rela = false;
    for (const auto* entry = reinterpret_cast<const Dyn*>(object.Dynamic); entry->d_tag != DT_NULL; ++entry) {
        const Address pointer = Absolute(object, entry->d_un.d_ptr);
        switch (entry->d_tag) {
        case DT_JMPREL:
            read.Slots = reinterpret_cast<const Rela*>(pointer);
            break;
        case DT_PLTRELSZ:
            slotBytes = entry->d_un.d_val;
            break;
        case DT_PLTREL:
            rela = entry->d_un.d_val == DT_RELA;
            break;
        case DT_SYMTAB:
            read.Symbols = reinterpret_cast<const Sym*>(pointer);
            break;
        case DT_STRTAB:
            read.Strings = reinterpret_cast<const char*>(pointer);
            break;
        case DT_STRSZ:
            read.StringsSize = entry->d_un.d_val;
            break;
        case DT_VERSYM:
            read.Versions = reinterpret_cast<const Half*>(pointer);
            break;
        case DT_VERNEED:
            read.Needed = reinterpret_cast<const Verneed*>(pointer);
            break;
        case DT_VERNEEDNUM:
            read.NeededCount = entry->d_un.d_val;
            break;
        case DT_VERDEF:
            read.Defined = reinterpret_cast<const Verdef*>(pointer);
            break;
        case DT_VERDEFNUM:
            read.DefinedCount = entry->d_un.d_val;
            break;
        // A library that looks in itself first (symbolic) resolves otherwise than a lookup from
        // outside would: it is left to the loader, like one bound at load.
        case DT_BIND_NOW:
        case DT_SYMBOLIC:
            read.BoundAtLoad = true;
            break;
        case DT_FLAGS:
            read.BoundAtLoad = read.BoundAtLoad || (entry->d_un.d_val & (DF_BIND_NOW | DF_SYMBOLIC)) != 0;
            break;
        case DT_FLAGS_1:
            read.BoundAtLoad = read.BoundAtLoad || (entry->d_un.d_val & DF_1_NOW) != 0;
            break;
        default:
            break;
        }
    }
    if (rela && read.Slots != nullptr && read.Symbols != nullptr && read.Strings != nullptr) {
        read.SlotCount = slotBytes / sizeof(Rela);
    }
    return read;
}

// The version names of an object's symbol version indexes, those it needs and those it defines;
// none where an index names no version.
std::vector<const char*> VersionNames(const Dynamic& dynamic)
{
    std::vector<const char*> names;
    const auto name = [&](std::size_t index, Word offset) {
        if (offset >= dynamic.StringsSize) {
            return;
        }
        if (names.size() <= index) {
            names.resize(index + 1, nullptr);
        }
        names[index] = dynamic.Strings + offset;
    };
    const auto* needed = reinterpret_cast<const char*>(dynamic.Needed);
    for (std::size_t i = 0; needed != nullptr && i < dynamic.NeededCount; ++i) {
        const auto* entry = reinterpret_cast<const Verneed*>(needed);
        const char* aux = needed + entry->vn_aux;
        for (std::size_t j = 0; j < entry->vn_cnt; ++j) {
            const auto* version = reinterpret_cast<const Vernaux*>(aux);
            name(version->vna_other & 0x7fff, version->vna_name);
            aux += version->vna_next;
        }
        needed = entry->vn_next == 0 ? nullptr : needed + entry->vn_next;
    }
    const auto* defined = reinterpret_cast<const char*>(dynamic.Defined);
    for (std::size_t i = 0; defined != nullptr && i < dynamic.DefinedCount; ++i) {
        const auto* entry = reinterpret_cast<const Verdef*>(defined);
        if (entry->vd_cnt > 0 && (entry->vd_flags & VER_FLG_BASE) == 0) {
            name(entry->vd_ndx & 0x7fff, reinterpret_cast<const Verdaux*>(defined + entry->vd_aux)->vda_name);
        }
        defined = entry->vd_next == 0 ? nullptr : defined + entry->vd_next;
    }
    return names;
}

// The definition the loader would bind in `scope`. A versioned reference is also met by an
// unversioned definition earlier in the scope (a preloaded library's, a sanitizer's interposer),
// which dlvsym passes over: where dlsym and dlvsym disagree the slot is left to the loader
// (`unsure`), never bound to a definition the loader would not choose.
void* Lookup(void* scope, const char* symbol, const char* version, bool& unsure)
{
    if (version == nullptr) {
        return ::dlsym(scope, symbol);
    }
    void* exact = ::dlvsym(scope, symbol, version);
    void* first = ::dlsym(scope, symbol);
    if (first != nullptr && first != exact) {
        unsure = true;
        return nullptr;
    }
    return exact;
}

// Binds the object's unbound function slots. `own` is its handle, whose lookup searches the
// object and its dependencies: the scope the loader searches after the global one for a library
// that was opened later (for one loaded at start it is part of the global scope).
void BindSlots(const LoadedObject& object, const Dynamic& dynamic, void* own, LibraryBinding& counts)
{
    const std::vector<const char*> versions = VersionNames(dynamic);
    for (std::size_t i = 0; i < dynamic.SlotCount; ++i) {
        const Rela& relocation = dynamic.Slots[i];
        if (ELF64_R_TYPE(relocation.r_info) != JumpSlot) {
            continue; // resolved at load (IRELATIVE), or not a function's slot
        }
        const Address at = object.Base + relocation.r_offset;
        bool writable = false;
        for (const Range& range : object.Writable) {
            writable = writable || range.Contains(at, sizeof(Address));
        }
        if (!writable || object.Relro.Contains(at) || at % alignof(Address) != 0) {
            continue;
        }
        auto* slot = reinterpret_cast<Address*>(at);
        const Address current = __atomic_load_n(slot, __ATOMIC_RELAXED);
        if (!object.Inside(current)) {
            continue; // bound already: an unbound slot leads back into the object's own stubs
        }
        const std::size_t index = ELF64_R_SYM(relocation.r_info);
        const Sym& symbol = dynamic.Symbols[index];
        if (index == 0 || symbol.st_name >= dynamic.StringsSize) {
            ++counts.Left;
            continue;
        }
        const char* version = nullptr;
        if (dynamic.Versions != nullptr) {
            const std::size_t versionIndex = dynamic.Versions[index] & 0x7fff;
            if (versionIndex >= 2) {
                version = versionIndex < versions.size() ? versions[versionIndex] : nullptr;
                if (version == nullptr) {
                    ++counts.Left;
                    continue;
                }
            }
        }
        const char* name = dynamic.Strings + symbol.st_name;
        bool unsure = false;
        void* found = Lookup(RTLD_DEFAULT, name, version, unsure);
        if (found == nullptr && !unsure) {
            found = Lookup(own, name, version, unsure);
        }
        if (found == nullptr) {
            ++counts.Left; // nothing defines it (yet): the loader binds it, or fails, at its first call
            continue;
        }
        const auto value = reinterpret_cast<Address>(found);
        if (value != current) {
            // What the loader's own resolver would write: safe beside a resolution in progress.
            __atomic_store_n(slot, value, __ATOMIC_RELEASE);
            ++counts.Bound;
        }
    }
}

struct Listing {
    unsigned long long Adds = 0;
    unsigned long long Subs = 0;
    bool Changed = true;
    bool First = true;
    Address LoaderBase = 0;
    std::string Interpreter;
    Address Vdso = 0;
    std::vector<LoadedObject> Lazy;
};

// Lists the lazily bound objects; called by dl_iterate_phdr under the loader's lock, so it only
// reads what is mapped and calls nothing of the loader's.
int Collect(struct dl_phdr_info* info, std::size_t size, void* data)
{
    auto& listing = *static_cast<Listing*>(data);
    const bool main = listing.First;
    listing.First = false;
    if (main && size >= offsetof(struct dl_phdr_info, dlpi_subs) + sizeof(info->dlpi_subs)) {
        listing.Changed = info->dlpi_adds != listing.Adds || info->dlpi_subs != listing.Subs;
        listing.Adds = info->dlpi_adds;
        listing.Subs = info->dlpi_subs;
        if (!listing.Changed) {
            return 1; // nothing was opened or closed since the last call
        }
    }
    // The loader has bound its own slots itself. It is where the kernel put the program's
    // interpreter, or, where the process was started through the loader (the kernel then put no
    // interpreter), the object of the interpreter's name.
    const std::string_view name = info->dlpi_name != nullptr ? info->dlpi_name : "";
    if ((listing.LoaderBase != 0 && info->dlpi_addr == listing.LoaderBase) ||
        (!main && !listing.Interpreter.empty() && name == listing.Interpreter)) {
        return 0;
    }
    LoadedObject object;
    object.Base = info->dlpi_addr;
    object.Main = main;
    for (Half i = 0; i < info->dlpi_phnum; ++i) {
        const Phdr& header = info->dlpi_phdr[i];
        const Range range{object.Base + header.p_vaddr, object.Base + header.p_vaddr + header.p_memsz};
        if (header.p_type == PT_LOAD) {
            object.Mapped.push_back(range);
            if ((header.p_flags & PF_W) != 0) {
                object.Writable.push_back(range);
            }
        } else if (header.p_type == PT_DYNAMIC) {
            object.Dynamic = range.From;
        } else if (header.p_type == PT_GNU_RELRO) {
            object.Relro = range;
        } else if (header.p_type == PT_INTERP && main && header.p_filesz > 1) {
            listing.Interpreter.assign(reinterpret_cast<const char*>(range.From), header.p_filesz - 1);
        }
    }
    if (object.Dynamic == 0 || object.Writable.empty() || (listing.Vdso != 0 && object.Inside(listing.Vdso))) {
        return 0;
    }
    const Dynamic dynamic = ReadDynamic(object);
    if (dynamic.BoundAtLoad || dynamic.SlotCount == 0) {
        return 0;
    }
    object.Name = name;
    listing.Lazy.push_back(std::move(object));
    return 0;
}

struct Done {
    Address Base = 0;
    Address Dynamic = 0;
    std::string Name;
};

} // namespace

LibraryBinding BindLoadedLibraries() noexcept
{
    LibraryBinding counts;
#if defined(__x86_64__) || defined(__aarch64__)
    // An audit library sees each call through the unbound slots: the person's tracing stays
    // whole. Bound at load, there is nothing left to bind.
    for (const char* variable : {"LD_AUDIT", "LD_BIND_NOW"}) {
        if (const char* value = std::getenv(variable); value != nullptr && *value != '\0') {
            return counts;
        }
    }
    static std::mutex lock;
    static Listing listing;
    static std::vector<Done> done;
    try {
        const std::lock_guard guard(lock);
        listing.First = true;
        listing.Changed = true;
        listing.Lazy.clear();
        listing.LoaderBase = ::getauxval(AT_BASE);
        listing.Interpreter.clear();
        listing.Vdso = ::getauxval(AT_SYSINFO_EHDR);
        const unsigned long long closed = listing.Subs;
        ::dl_iterate_phdr(&Collect, &listing);
        if (!listing.Changed) {
            return counts;
        }
        if (listing.Subs != closed) {
            done.clear(); // a library closed since: one opened anew in its place is looked at again
        }
        for (const LoadedObject& object : listing.Lazy) {
            bool seen = false;
            for (const Done& before : done) {
                seen = seen ||
                       (before.Base == object.Base && before.Dynamic == object.Dynamic && before.Name == object.Name);
            }
            if (seen || (!object.Main && object.Name.empty())) {
                continue;
            }
            // Held open while its slots are written, so that it cannot be closed meanwhile; one
            // closed since it was listed is gone from here.
            void* handle = ::dlopen(object.Main ? nullptr : object.Name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
            if (handle == nullptr) {
                continue;
            }
            struct link_map* map = nullptr;
            if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_addr == object.Base &&
                reinterpret_cast<Address>(map->l_ld) == object.Dynamic) {
                ++counts.Libraries;
                BindSlots(object, ReadDynamic(object), handle, counts);
                done.push_back({object.Base, object.Dynamic, object.Name});
            }
            ::dlclose(handle);
        }
        ::dlerror(); // the message of a failed lookup
    } catch (...) {
        // Out of memory: what is bound stays bound, the rest binds at its first call as before.
    }
#endif
    return counts;
}

} // namespace Veyra::Common
