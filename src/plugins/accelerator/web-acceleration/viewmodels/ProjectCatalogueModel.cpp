// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/viewmodels/ProjectCatalogueModel.h"

namespace Veyra::Zentrix::Plugins::Accelerator {

namespace {

// What a row stands for: its kind and its group's or project's own key.
bool SamePlace(const QVariantMap& a, const QVariantMap& b)
{
    // A group row has no id, so both ids compare as invalid and the name decides; a project row is
    // matched by id alone. A renamed project therefore keeps its place and is updated there, while
    // a renamed group makes SetRows reset the list.
    static const QString kind = QStringLiteral("kind");
    static const QString id = QStringLiteral("id");
    static const QString name = QStringLiteral("name");
    return a.value(kind) == b.value(kind) && a.value(id) == b.value(id) &&
           (a.contains(id) || a.value(name) == b.value(name));
}

} // namespace

int ProjectCatalogueModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat, so a row has no children; only the invalid root index has rows.
    return parent.isValid() ? 0 : Count();
}

QVariant ProjectCatalogueModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) || role != RowRole) {
        return QVariant();
    }
    return rows_[static_cast<std::size_t>(index.row())];
}

QHash<int, QByteArray> ProjectCatalogueModel::roleNames() const
{
    return {{RowRole, QByteArrayLiteral("row")}};
}

bool ProjectCatalogueModel::SetSwitches(const std::vector<int>& states)
{
    if (states.size() != rows_.size()) {
        return false;
    }
    static const QString key = QStringLiteral("threeStateEnable");
    std::size_t i = 0;
    while (i < states.size()) {
        // A row without the key reads as 0 here, so a state of 0 leaves it untouched.
        if (rows_[i].value(key).toInt() == states[i]) {
            ++i;
            continue;
        }
        // Neighbouring changes share one signal: held 0,0,2,2 against states 0,1,1,2 rewrites rows
        // 1 and 2 and announces them together. The loop stops one past the run, hence i - 1 below.
        const std::size_t first = i;
        for (; i < states.size() && rows_[i].value(key).toInt() != states[i]; ++i) {
            rows_[i].insert(key, states[i]);
        }
        emit dataChanged(index(static_cast<int>(first)), index(static_cast<int>(i - 1)), {RowRole});
    }
    return true;
}

void ProjectCatalogueModel::SetRows(std::vector<QVariantMap> rows)
{
    bool samePlaces = rows.size() == rows_.size();
    for (std::size_t i = 0; samePlaces && i < rows.size(); ++i) {
        samePlaces = SamePlace(rows[i], rows_[i]);
    }
    if (!samePlaces) {
        // Taken before the move, because afterwards rows_ already has the new size and the
        // argument is spent.
        const bool countChanges = rows.size() != rows_.size();
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        if (countChanges) {
            emit CountChanged();
        }
        return;
    }
    // Runs of changed rows, each announced once.
    std::size_t i = 0;
    while (i < rows.size()) {
        if (rows[i] == rows_[i]) {
            ++i;
            continue;
        }
        const std::size_t first = i;
        for (; i < rows.size() && rows[i] != rows_[i]; ++i) {
            // Moving is fine since i only goes forward, so a moved-from map is not compared again.
            rows_[i] = std::move(rows[i]);
        }
        emit dataChanged(index(static_cast<int>(first)), index(static_cast<int>(i - 1)), {RowRole});
    }
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
