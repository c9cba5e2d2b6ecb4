// SPDX-License-Identifier: GPL-3.0-or-later
// Every codec with every form: CodecTraits.h (the shape of a codec, JSON options, enumeration
// names), BinaryCodecs.h (the value codecs with their compact and MessagePack functions),
// RecordCodec.h and RecordCodecBinary.h (records), JsonCodecs.h (the JSON functions, which parse
// the JSON library). Code that needs fewer forms includes fewer of them.
#pragma once

#include "common/base/serialization/BinaryCodecs.h"
#include "common/base/serialization/JsonCodecs.h"
#include "common/base/serialization/RecordCodecBinary.h"
