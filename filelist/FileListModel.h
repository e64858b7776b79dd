#pragma once

#include <QAbstractListModel>
#include <QStringList>

namespace kelvara {

// The batch: one row per input path, in the order the user built it.
// Duplicates are allowed and nothing is checked here; the adders test what
// they append. Rows are counted from 0 here; the window's handlers speak of
// row numbers from 1 where the user-facing steps do.
//
// A row found by walking a folder (a folder add, a dropped folder) also
// remembers that folder, its source folder, so a run that keeps the folder
// tree can write it under its path below it. The list shows only the path;
// the source folder moves, and goes, with its row.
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
    // Empty for a row that was named itself (a chosen or dropped file).
    const QString& sourceFolder(int row) const { return m_sourceFolders.at(row); }

    void append(const QString& path);
    void append(const QStringList& paths, const QString& sourceFolder = QString());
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
    QStringList m_sourceFolders; // one for each path; the rows of one walk share one string
    QStringList m_headers;
};

} // namespace kelvara
