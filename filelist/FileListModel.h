#pragma once

#include <QAbstractListModel>
#include <QStringList>

namespace kelvara {

// The batch: one row per input path, in the order the user built it.
// Duplicates are allowed and nothing is checked here; the adders test what
// they append. Rows are counted from 0 here; the window's handlers speak of
// row numbers from 1 where the user-facing steps do.
class FileListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit FileListModel(QObject* parent = nullptr);

    // Columns are added at start-up like the list control's; until then the
    // list holds rows but shows no column.
    void addColumn(const QString& header);

    int count() const { return int(m_paths.size()); }
    const QString& text(int row) const { return m_paths.at(row); }
    const QStringList& texts() const { return m_paths; }

    void append(const QString& path);
    void append(const QStringList& paths);
    void removeAt(int row);
    void swap(int first, int second);
    void clear();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;

private:
    QStringList m_paths;
    QStringList m_headers;
};

} // namespace kelvara
