// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/user-scripts/services/Script.h"

#include <QStringList>

namespace Veyra::Zentrix::Plugins::Accelerator {
namespace {

QString MapperTextOrEmpty(const std::optional<std::string>& text)
{
    return text ? QString::fromStdString(*text) : Common::Detail::SQLiteEmptyText();
}
std::optional<QString> MapperOptionalText(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    return QString::fromStdString(*text);
}
std::optional<std::string> MapperText(const QString& text)
{
    if (text.isNull())
        return std::nullopt;
    return text.toStdString();
}
std::optional<std::string> MapperText(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    return text->toStdString();
}

} // namespace

RequirePins ParseRequirePins(const std::optional<QString>& text)
{
    RequirePins pins;
    if (!text)
        return pins;
    for (const QString& line : text->split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        if (tab > 0)
            pins[line.left(tab).toStdString()] = line.mid(tab + 1).toStdString();
    }
    return pins;
}

std::optional<QString> FormatRequirePins(const RequirePins& pins)
{
    if (pins.empty())
        return std::nullopt;
    QString text;
    for (const auto& [url, digest] : pins)
        text += QString::fromStdString(url) + QLatin1Char('\t') + QString::fromStdString(digest) + QLatin1Char('\n');
    return text;
}

Entities::Script ScriptMapper::ToEntity(const WebService::ScriptDTO& dto)
{
    Entities::Script e;
    e.Id = dto.LocalId;
    e.Pid = dto.Id;
    e.Order = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(dto.Order)));
    e.Name = MapperTextOrEmpty(dto.Name);
    e.Author = MapperTextOrEmpty(dto.AuthorName);
    e.Version = MapperTextOrEmpty(dto.Version);
    e.FilePath = MapperTextOrEmpty(dto.FilePath);
    e.CachePath = MapperTextOrEmpty(dto.CachePath);
    e.SourceLink = MapperTextOrEmpty(dto.SourceLink);
    e.DownloadLink = MapperTextOrEmpty(dto.DownloadLink);
    e.UpdateLink = MapperTextOrEmpty(dto.UpdateLink);
    e.Description = MapperTextOrEmpty(dto.Describe);
    e.MatchDomainNames = MapperTextOrEmpty(dto.MatchDomainNames);
    e.Enable = !dto.Disable;
    e.Icon = MapperOptionalText(dto.IconUrl);
    e.ExcludeDomainNames = MapperOptionalText(dto.ExcludeDomainNames);
    e.RequiredJs = MapperOptionalText(dto.RequiredJs);
    e.IsBuild = dto.IsCompile;
    return e;
}

ScriptRecord ScriptMapper::ToDto(const Entities::Script& e)
{
    auto dto = std::make_shared<WebService::ScriptDTO>();
    dto->LocalId = e.Id;
    dto->Id = e.Pid;
    dto->Order = e.Order;
    dto->Name = MapperText(e.Name);
    dto->AuthorName = MapperText(e.Author);
    dto->Version = MapperText(e.Version);
    dto->FilePath = MapperText(e.FilePath);
    dto->CachePath = MapperText(e.CachePath);
    dto->SourceLink = MapperText(e.SourceLink);
    dto->DownloadLink = MapperText(e.DownloadLink);
    dto->UpdateLink = MapperText(e.UpdateLink);
    dto->Describe = MapperText(e.Description);
    dto->MatchDomainNames = MapperText(e.MatchDomainNames);
    dto->Disable = !e.Enable;
    dto->IconUrl = MapperText(e.Icon);
    dto->ExcludeDomainNames = MapperText(e.ExcludeDomainNames);
    dto->RequiredJs = MapperText(e.RequiredJs);
    dto->IsCompile = e.IsBuild;
    return dto;
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
