/*
 * Holds the batch as two lists kept in step: the paths and their source folders. It shows them to
 * Qt views as a one-level list. Each change to rows or columns is wrapped in the matching
 * begin/end calls or a dataChanged signal, so an attached view redraws on its own. Only the path
 * is shown, under whatever headers addColumn has added.
 */
#include "filelist/FileListModel.h"

namespace kelvara {

FileListModel::FileListModel(QObject* parent) : QAbstractListModel(parent) {}

void FileListModel::addColumn(const QString& header) {
    beginInsertColumns({}, int(m_headers.size()), int(m_headers.size()));
    m_headers.append(header);
    endInsertColumns();
}

void FileListModel::append(const QString& path) {
    append(QStringList{path});
}

void FileListModel::append(const QStringList& paths, const QString& sourceFolder) {
    if (paths.isEmpty())
        return;
    // The new rows run from the old count to count + n - 1, so with 3 rows and 2 paths they are
    // rows 3 and 4. The call comes before the lists grow, as the begin/end protocol requires.
    beginInsertRows({}, count(), count() + int(paths.size()) - 1);
    m_paths.append(paths);
    // Adding one source folder per path keeps both lists the same length, which sourceFolder(row)
    // relies on.
    for (qsizetype added = 0; added < paths.size(); ++added)
        m_sourceFolders.append(sourceFolder);
    endInsertRows();
}

void FileListModel::removeAt(int row) {
    beginRemoveRows({}, row, row);
    m_paths.removeAt(row);
    m_sourceFolders.removeAt(row);
    endRemoveRows();
}

void FileListModel::swap(int first, int second) {
    if (first == second)
        return;
    m_paths.swapItemsAt(first, second);
    m_sourceFolders.swapItemsAt(first, second);
    // Only the contents of the two rows change, so each row is reported as changed in place rather
    // than moved.
    Q_EMIT dataChanged(index(first, 0), index(first, 0));
    Q_EMIT dataChanged(index(second, 0), index(second, 0));
}

void FileListModel::clear() {
    if (m_paths.isEmpty())
        return;
    beginResetModel();
    m_paths.clear();
    m_sourceFolders.clear();
    endResetModel();
}

int FileListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

int FileListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_headers.size());
}

QModelIndex FileListModel::index(int row, int column, const QModelIndex& parent) const {
    // Until addColumn has run, columnCount is 0 and so no index is valid.
    if (parent.isValid() || row < 0 || row >= count() || column < 0 || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return m_paths.at(index.row());
    return {};
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < m_headers.size())
        return m_headers.at(section);
    return QAbstractListModel::headerData(section, orientation, role);
}

} // namespace kelvara
