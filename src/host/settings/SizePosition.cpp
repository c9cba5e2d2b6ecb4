// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/settings/SizePosition.h"

#include "common/base/serialization/RecordCodecBinary.h"

#include <cmath>
#include <type_traits>

namespace Veyra::Zentrix::Client {

namespace {

template <typename T>
bool SameValue(T a, T b)
{
    if constexpr (std::is_floating_point_v<T>) {
        return a == b || (std::isnan(a) && std::isnan(b));
    } else {
        return a == b;
    }
}

} // namespace

SizePosition::SizePosition(std::int32_t x, std::int32_t y, double height, double width)
    : x_(x), y_(y), height_(height), width_(width)
{
}

SizePosition::SizePosition(const SizePosition& other)
    : x_(other.x_), y_(other.y_), height_(other.height_), width_(other.width_)
{
}

SizePosition& SizePosition::operator=(const SizePosition& other)
{
    if (this != &other) {
        SetX(other.x_);
        SetY(other.y_);
        SetHeight(other.height_);
        SetWidth(other.width_);
    }
    return *this;
}

template <typename T>
void SizePosition::Assign(T& field, T value, const char* propertyName)
{
    if (SameValue(field, value)) {
        return;
    }
    const QString name = QString::fromLatin1(propertyName);
    Raise(changing_, name);
    field = value;
    Raise(changed_, name);
}

void SizePosition::SetX(std::int32_t value)
{
    Assign(x_, value, "X");
}
void SizePosition::SetY(std::int32_t value)
{
    Assign(y_, value, "Y");
}
void SizePosition::SetHeight(double value)
{
    Assign(height_, value, "Height");
}
void SizePosition::SetWidth(double value)
{
    Assign(width_, value, "Width");
}

void SizePosition::Raise(const std::vector<Entry>& handlers, const QString& propertyName) const
{
    for (const Entry& entry : handlers) {
        entry.Callback(*this, propertyName);
    }
}

std::uint64_t SizePosition::AddPropertyChanging(Handler handler)
{
    const std::uint64_t id = nextId_++;
    changing_.push_back({id, std::move(handler)});
    return id;
}

std::uint64_t SizePosition::AddPropertyChanged(Handler handler)
{
    const std::uint64_t id = nextId_++;
    changed_.push_back({id, std::move(handler)});
    return id;
}

void SizePosition::RemovePropertyChanging(std::uint64_t id)
{
    std::erase_if(changing_, [id](const Entry& entry) { return entry.Id == id; });
}

void SizePosition::RemovePropertyChanged(std::uint64_t id)
{
    std::erase_if(changed_, [id](const Entry& entry) { return entry.Id == id; });
}

bool operator==(const SizePosition& a, const SizePosition& b) noexcept
{
    return a.x_ == b.x_ && a.y_ == b.y_ && SameValue(a.height_, b.height_) && SameValue(a.width_, b.width_);
}

} // namespace Veyra::Zentrix::Client

LUMORA_INSTANTIATE_RECORD_BINARY_CODEC(Veyra::Zentrix::Client::SizePosition);
