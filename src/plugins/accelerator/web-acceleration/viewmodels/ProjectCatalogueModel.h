// SPDX-License-Identifier: GPL-3.0-or-later
// The project catalogue as the accelerator page lists it: one row per group, then one per project
// of the group (sub-projects below their parent, one depth further in). The rows are built once
// for each change of the catalogue or of a switch, and a list view makes only those in sight: a
// catalogue of thousands of sites costs the page its visible rows, not all of them.
//
// Each row is a map under the role "row":
//   kind "group": name, iconUrl, threeStateEnable (0 off, 1 some, 2 on), last (no projects);
//   kind "project": id, name, threeStateEnable, depth, last (the group's last row), and what the
//   page shows of it (skipped, skippedText, skippedReason, proxyType, beta, unverified,
//   unverifiedText, domainNamesArray).
//
// Thread: the UI thread.
#pragma once

#include <QAbstractListModel>
#include <QVariantMap>

#include <vector>

namespace Veyra::Zentrix::Plugins::Accelerator {

class ProjectCatalogueModel final : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ Count NOTIFY CountChanged)

public:
    enum Roles { RowRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int Count() const { return static_cast<int>(rows_.size()); }
    const std::vector<QVariantMap>& Rows() const { return rows_; }

    // Takes the rows. Where they are the same groups and projects in the same places, only the
    // rows whose values changed are announced (the views keep their place and their items);
    // otherwise the list is announced anew.
    void SetRows(std::vector<QVariantMap> rows);
    // Takes the switches of the same rows (threeStateEnable of each, in row order) and announces
    // the rows whose switch changed, nothing else: a switch costs the rows, not their maps. False,
    // changing nothing, when the count differs from the rows held (the caller builds them anew).
    bool SetSwitches(const std::vector<int>& states);

signals:
    void CountChanged();

private:
    std::vector<QVariantMap> rows_;
};

} // namespace Veyra::Zentrix::Plugins::Accelerator
