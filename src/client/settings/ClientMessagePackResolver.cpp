// SPDX-License-Identifier: GPL-3.0-or-later
// The table's fixed positions, checked once at build time.
#include "client/settings/ClientMessagePackResolver.h"

namespace Veyra::Zentrix::Client {

using Resolver = ClientMessagePackResolver;

static_assert(Resolver::Position<UISettings_::WindowSizePositionMap> == 0);
static_assert(Resolver::Position<GeneralSettings_::TextReaderProviderMap> == 1);
static_assert(Resolver::Position<OrderedSet<DontPromptType>> == 2);
static_assert(Resolver::Position<OrderedSet<QString>> == 3);
static_assert(Resolver::Position<DontPromptType> == 4);
static_assert(Resolver::Position<ImageStretchMode> == 11);
static_assert(Resolver::Position<Platform> == 12);
static_assert(Resolver::Position<WebService::AppSettings> == 13);
static_assert(Resolver::Position<WebService::CurrentUser> == 14);
static_assert(Resolver::Position<SizePosition> == 15);
static_assert(Resolver::Position<UISettings_> == 18);
static_assert(!Resolver::HasFormatter<QString>);
static_assert(!Resolver::HasFormatter<Common::JWTEntity>);

} // namespace Veyra::Zentrix::Client
