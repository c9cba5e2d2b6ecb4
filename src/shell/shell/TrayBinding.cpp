// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/shell/TrayBinding.h"

#include <QMetaMethod>

#include <memory>

namespace Veyra::Zentrix::Client {

TrayBindingFollower::TrayBindingFollower(QObject& source, QMetaProperty property, std::function<void(bool)> apply)
    : source_(&source), property_(property), apply_(std::move(apply))
{
}

void TrayBindingFollower::Refresh()
{
    if (source_ != nullptr && apply_) {
        apply_(property_.read(source_).toBool());
    }
}

TraySubscription FollowTrayBinding(const TrayPropertyBinding& binding, std::function<void(bool)> apply)
{
    if (!binding || !apply) {
        return nullptr;
    }
    QObject& source = *binding.Source;
    const QMetaObject& meta = *source.metaObject();
    const int index = meta.indexOfProperty(binding.Property.constData());
    if (index < 0 || !meta.property(index).isReadable()) {
        return nullptr;
    }
    const QMetaProperty property = meta.property(index);
    auto follower = std::make_shared<TrayBindingFollower>(source, property, std::move(apply));
    if (property.hasNotifySignal()) {
        const QMetaMethod refresh = follower->metaObject()->method(follower->metaObject()->indexOfSlot("Refresh()"));
        QObject::connect(&source, property.notifySignal(), follower.get(), refresh);
    }
    follower->Refresh();
    return follower;
}

} // namespace Veyra::Zentrix::Client
