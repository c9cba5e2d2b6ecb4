// SPDX-License-Identifier: GPL-3.0-or-later
// The stored position and size of one window (UISettings.WindowSizePositions, by window name).
// Each setter announces the change of its property by name, before ("changing") and after
// ("changed"), on the setter's thread, and only when the value really changes.
#pragma once

#include "common/core/settings/SettingsFields.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace Veyra::Zentrix::Client {

class SizePosition
{
public:
    using Handler = std::function<void(const SizePosition& sender, const QString& propertyName)>;

    SizePosition() = default;
    SizePosition(std::int32_t x, std::int32_t y, double height, double width);
    // Copies the four values; the copy has no handlers of its own.
    SizePosition(const SizePosition& other);
    SizePosition& operator=(const SizePosition& other);

    std::int32_t X() const noexcept { return x_; }
    std::int32_t Y() const noexcept { return y_; }
    double Height() const noexcept { return height_; }
    double Width() const noexcept { return width_; }

    // Nothing happens when the value equals the stored one (for Height and Width numeric
    // equality, so 0.0 equals -0.0 and NaN equals NaN).
    void SetX(std::int32_t value);
    void SetY(std::int32_t value);
    void SetHeight(double value);
    void SetWidth(double value);

    // Handler registration; the returned id removes it again. Handlers must not add or remove
    // handlers of the same object while they run.
    std::uint64_t AddPropertyChanging(Handler handler);
    std::uint64_t AddPropertyChanged(Handler handler);
    void RemovePropertyChanging(std::uint64_t id);
    void RemovePropertyChanged(std::uint64_t id);

    friend bool operator==(const SizePosition& a, const SizePosition& b) noexcept;

    static constexpr std::string_view TypeName = "SizePosition";

private:
    std::int32_t x_ = 0;
    std::int32_t y_ = 0;
    double height_ = 0;
    double width_ = 0;

public:
    // The codecs read and write the four values directly (a record read from bytes is a new one,
    // which nobody listens to yet).
    static constexpr auto Fields =
        std::make_tuple(Field("X", &SizePosition::x_), Field("Y", &SizePosition::y_),
                        Field("Height", &SizePosition::height_), Field("Width", &SizePosition::width_));

private:
    struct Entry {
        std::uint64_t Id;
        Handler Callback;
    };
    void Raise(const std::vector<Entry>& handlers, const QString& propertyName) const;
    template <typename T>
    void Assign(T& field, T value, const char* propertyName);

    std::vector<Entry> changing_;
    std::vector<Entry> changed_;
    std::uint64_t nextId_ = 1;
};

} // namespace Veyra::Zentrix::Client

LUMORA_DECLARE_RECORD_CODEC(Veyra::Zentrix::Client::SizePosition);
