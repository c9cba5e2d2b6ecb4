// SPDX-License-Identifier: GPL-3.0-or-later
// An immutable text that many records can hold as one instance (developer, publisher and OS
// list repeat across tens of thousands of apps), and the pool that hands out those instances.
// A SharedText reads like a const std::string; the empty text holds nothing. Copies share the
// instance; the text itself is never changed, so copies may be read from any thread. A pool is
// used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace Veyra::SteamClient {

class SharedText
{
public:
    SharedText() = default;
    SharedText(std::string text) : text_(text.empty() ? nullptr : std::make_shared<const std::string>(std::move(text)))
    {
    }
    SharedText(const char* text) : SharedText(std::string(text)) {}
    explicit SharedText(std::shared_ptr<const std::string> text) : text_(std::move(text))
    {
        if (text_ && text_->empty())
            text_.reset();
    }

    const std::string& str() const noexcept { return text_ ? *text_ : Empty(); }
    operator const std::string&() const noexcept { return str(); }
    bool empty() const noexcept { return !text_; }
    std::size_t size() const noexcept { return str().size(); }
    // True when both hold the same instance (two empty texts hold none and count as shared).
    bool SharesInstanceWith(const SharedText& other) const noexcept { return text_ == other.text_; }
    const std::shared_ptr<const std::string>& Instance() const noexcept { return text_; }

    friend bool operator==(const SharedText& a, const SharedText& b) noexcept { return a.str() == b.str(); }
    friend bool operator==(const SharedText& a, std::string_view b) noexcept { return std::string_view(a.str()) == b; }
    friend bool operator==(const SharedText& a, const char* b) noexcept { return std::string_view(a.str()) == b; }
    friend bool operator==(const SharedText& a, const std::string& b) noexcept { return a.str() == b; }
    friend std::ostream& operator<<(std::ostream& out, const SharedText& text) { return out << text.str(); }

private:
    static const std::string& Empty() noexcept
    {
        static const std::string empty;
        return empty;
    }

    std::shared_ptr<const std::string> text_;
};

// Equal texts (ordinal) get one instance.
class SharedTextPool
{
public:
    // The pool's instance of an equal text; the text itself when it is empty or new to the pool
    // (it is then added).
    SharedText Share(const SharedText& text);
    SharedText Share(std::string_view text);
    std::size_t size() const noexcept { return texts_.size(); }

private:
    // A slot of the table: a text's hash and its place in texts_ plus one (0: an empty slot).
    struct Slot {
        std::uint32_t Hash = 0;
        std::uint32_t Text = 0;
    };
    // The slot of a text equal to `text`, or the empty slot where it goes.
    Slot* Find(std::string_view text, std::uint32_t hash) noexcept;
    void Add(Slot* slot, std::uint32_t hash, std::shared_ptr<const std::string> text);
    void Grow();

    // The texts in the order they came; the table (open addressing with linear probing over a
    // power-of-two number of slots, at most 70 % full) finds them. A lookup touches one slot of 8
    // bytes and, on a hash match, the text.
    std::vector<std::shared_ptr<const std::string>> texts_;
    std::vector<Slot> slots_;
    // The last text shared for each of 4096 values of a few bits of the hash (32 KiB, made with the
    // table): a text that comes back often or soon (an OS list, a publisher, the developer of a
    // game's downloadable content) is found without the table and its misses of the cache.
    std::vector<Slot> recent_;
};

// The pool's instance of an equal text (SharedTextPool::Share); an empty text is returned as it is.
inline SharedText ShareMetadataString(const SharedText& text, SharedTextPool& pool)
{
    return pool.Share(text);
}

} // namespace Veyra::SteamClient
