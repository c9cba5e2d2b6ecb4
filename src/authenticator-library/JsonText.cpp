// SPDX-License-Identifier: GPL-3.0-or-later
#include "authenticator-library/JsonText.h"

#include <memory>
#include <new>

namespace VovOzoz::JsonText {

SecretJson::string_t Write(const SecretJson& json, int indent)
{
    using Serializer = nlohmann::detail::serializer<SecretJson>;
    struct Room {
        alignas(Serializer) unsigned char bytes[sizeof(Serializer)];
    };
    // What the serializer keeps goes with its room: ended first, then wiped, also on a failure.
    struct Held {
        std::unique_ptr<Room> room = std::make_unique<Room>();
        Serializer* serializer = nullptr;
        ~Held()
        {
            if (serializer != nullptr)
                serializer->~Serializer();
            OPENSSL_cleanse(room->bytes, sizeof room->bytes);
        }
    } held;
    SecretJson::string_t text;
    held.serializer =
        new (held.room->bytes) Serializer(nlohmann::detail::output_adapter<char, SecretJson::string_t>(text), ' ');
    if (indent >= 0)
        held.serializer->dump(json, true, false, static_cast<unsigned int>(indent));
    else
        held.serializer->dump(json, false, false, 0);
    return text;
}

} // namespace VovOzoz::JsonText
