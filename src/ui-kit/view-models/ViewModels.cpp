// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui-kit/view-models/ViewModels.h"
#include "ui-kit/view-models/ViewModelManager.h"

#include "common/base/serialization/CompactReader.h"
#include "common/base/serialization/CompactWriter.h"
#include "common/core/common/Log.h"
#include "ui-kit/texts/Strings.h"

namespace Veyra::Zentrix::Client {

namespace {
ItemViewModel::EventSink& Sink()
{
    static ItemViewModel::EventSink sink;
    return sink;
}

void WriteText(Veyra::Common::CompactWriter& writer, const QString& text)
{
    writer.WriteString(text.toStdString());
}

QString ReadText(Veyra::Common::CompactReader& reader)
{
    const std::optional<std::string> text = reader.ReadString();
    return text ? QString::fromStdString(*text) : QString();
}
} // namespace

bool ViewModelBase::Activation()
{
    if (active_) {
        return false;
    }
    active_ = true;
    firstActivation_ = false;
    deactivated_ = false;
    return true;
}

bool ViewModelBase::Deactivation()
{
    if (!active_) {
        return false;
    }
    active_ = false;
    deactivated_ = true;
    return true;
}

void ViewModelBase::DisposeCore(bool disposing)
{
    if (disposed_) {
        return;
    }
    if (disposing && IsSingleInstance()) {
        try {
            IViewModelManager::Instance().Dispose(*this);
        } catch (...) {
            Veyra::Common::Log::Error(QStringLiteral("ViewModelBase"), std::current_exception(),
                                      QStringLiteral("Dispose fail."));
        }
    }
    disposed_ = true;
}

void ViewModelBase::WritePreservedState(Veyra::Common::CompactWriter& writer) const
{
    static_cast<void>(writer);
}

void ViewModelBase::ReadPreservedState(Veyra::Common::CompactReader& reader)
{
    static_cast<void>(reader);
}

bool ItemViewModel::Activation()
{
    if (!ViewModelBase::Activation()) {
        return false;
    }
    if (const EventSink& sink = Sink()) {
        sink(QStringLiteral("PageActivation"), {{QStringLiteral("PageName"), Name()}});
    }
    return true;
}

void ItemViewModel::SetEventSink(EventSink sink)
{
    Sink() = std::move(sink);
}

void ItemViewModel::WritePreservedState(Veyra::Common::CompactWriter& writer) const
{
    writer.WriteValue<bool>(IsSelected);
    writer.WriteValue<bool>(IsShowTab);
    writer.WriteValue<std::int32_t>(Badge);
    writer.WriteValue<bool>(IsExpanded);
    writer.WriteValue<bool>(SelectsOnInvoked);
    writer.WriteValue<bool>(TaskBarSubMenu());
    WriteText(writer, PreservedPageType());
}

void ItemViewModel::ReadPreservedState(Veyra::Common::CompactReader& reader)
{
    IsSelected = reader.ReadValue<bool>();
    IsShowTab = reader.ReadValue<bool>();
    Badge = reader.ReadValue<std::int32_t>();
    IsExpanded = reader.ReadValue<bool>();
    SelectsOnInvoked = reader.ReadValue<bool>();
    SetTaskBarSubMenu(reader.ReadValue<bool>());
    SetPreservedPageType(ReadText(reader));
}

QString MenuTabItemViewModel::HostIdPrefix()
{
    return QStringLiteral("Zentra Dadodev");
}

MenuTabItemViewModel::MenuTabItemViewModel(QString resourceKeyOrName)
    : MenuTabItemViewModel(HostIdPrefix(), std::move(resourceKeyOrName))
{
}

MenuTabItemViewModel::MenuTabItemViewModel(const QString& pluginUniqueEnglishName, QString resourceKeyOrName)
    : id_(pluginUniqueEnglishName + QLatin1Char('-') + resourceKeyOrName),
      resourceKeyOrName_(std::move(resourceKeyOrName))
{
}

QString TabItemViewModel::Name() const
{
    return Resources::Strings::GetString(nameKey_).value_or(nameKey_);
}

QString MenuTabItemViewModel::Name() const
{
    if (!IsResourceKey) {
        return resourceKeyOrName_;
    }
    return Resources::Strings::GetString(resourceKeyOrName_).value_or(QString());
}

} // namespace Veyra::Zentrix::Client
