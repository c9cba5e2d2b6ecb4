// SPDX-License-Identifier: GPL-3.0-or-later
#include "authenticator-library/JsonText.h"

#include <memory>
#include <new>

namespace VovOzoz::JsonText {

namespace {

// Serializes a secret JSON record while keeping the serializer's internal buffers out of ordinary
// stack memory. Both Write overloads pass through one template, which constructs the serializer in
// a heap block, dumps into a wiping string and clears the block when the scope ends.
template <class Json>
typename Json::string_t WriteWiped(const Json& json, int indent)
{
    using Serializer = nlohmann::detail::serializer<Json>;
    struct Room {
        alignas(Serializer) unsigned char bytes[sizeof(Serializer)];
    };
    // What the serializer keeps goes with its room: ended first, then wiped, also on a failure.
    struct Held {
        std::unique_ptr<Room> room = std::make_unique<Room>();
        // Stays null if the serializer's constructor throws, so the destructor then wipes the
        // block without ending an object that never existed.
        Serializer* serializer = nullptr;
        ~Held()
        {
            if (serializer != nullptr)
                serializer->~Serializer();
            OPENSSL_cleanse(room->bytes, sizeof room->bytes);
        }
    } held;
    typename Json::string_t text;
    held.serializer =
        new (held.room->bytes) Serializer(nlohmann::detail::output_adapter<char, typename Json::string_t>(text), ' ');
    // As with dump, 0 still breaks lines, while a negative indent gives one compact line.
    if (indent >= 0)
        held.serializer->dump(json, true, false, static_cast<unsigned int>(indent));
    else
        held.serializer->dump(json, false, false, 0);
    return text;
}

} // namespace

SecretJson::string_t Write(const SecretJson& json, int indent)
{
    return WriteWiped(json, indent);
}

OrderedSecretJson::string_t Write(const OrderedSecretJson& json, int indent)
{
    return WriteWiped(json, indent);
}

} // namespace VovOzoz::JsonText
