/*
 * Keeps one SizeRow per file path and shows it as a table of path, height and width, under the
 * headers addColumn adds. Rows start unmeasured. Later, setSizes or setUnmeasurable fills a row in
 * place, marks it measured and reports only its two size cells as changed. Removals, swaps and
 * clears use Qt's row notifications, so views and their selections stay in line with the rows.
 */
#include "filelist/SizeListModel.h"

#include <algorithm>

namespace kelvara {

SizeListModel::SizeListModel(QObject* parent) : QAbstractTableModel(parent) {}

void SizeListModel::addColumn(const QString& header) {
    beginInsertColumns({}, int(m_headers.size()), int(m_headers.size()));
    m_headers.append(header);
    endInsertColumns();
}

void SizeListModel::append(const QStringList& paths) {
    if (paths.isEmpty())
        return;
    beginInsertRows({}, count(), count() + int(paths.size()) - 1);
    // Room for every new row is made up front, so the loop does not reallocate.
    m_rows.reserve(m_rows.size() + size_t(paths.size()));
    for (const QString& path : paths)
        m_rows.push_back({path, {}, {}});
    endInsertRows();
}

void SizeListModel::setSizes(int index, int height, int width) {
    SizeRow& target = m_rows.at(size_t(index));
    target.heightText = QString::number(height);
    target.widthText = QString::number(width);
    target.measured = true;
    // The changed range runs from the height cell to the width cell of the same row.
    Q_EMIT dataChanged(this->index(index, HeightColumn), this->index(index, WidthColumn));
}

void SizeListModel::setUnmeasurable(int index) {
    SizeRow& target = m_rows.at(size_t(index));
    target.heightText.clear();
    target.widthText.clear();
    target.measured = true;
    Q_EMIT dataChanged(this->index(index, HeightColumn), this->index(index, WidthColumn));
}

void SizeListModel::removeAt(int index) {
    beginRemoveRows({}, index, index);
    m_rows.erase(m_rows.begin() + index);
    endRemoveRows();
}

// The two rows change places as rows, not as texts: whatever follows a row
// (a selection, a measurement on its way) follows it to its new place.
void SizeListModel::swap(int first, int second) {
    if (first == second)
        return;
    // Trace for rows A B C D with 0 and 3 swapped: the first move takes D above A, giving D A B C.
    // The second move takes A, now at row 1, to the end, giving D B C A.
    const int upper = std::min(first, second);
    const int lower = std::max(first, second);
    // The iterator stays usable across both rotations because rotating elements inside the vector
    // never reallocates it.
    auto rows = m_rows.begin();
    beginMoveRows({}, lower, lower, {}, upper);
    std::rotate(rows + upper, rows + lower, rows + lower + 1);
    endMoveRows();
    // Adjacent rows are done after one move: swapping 1 and 2 turns A B C into A C B.
    if (lower == upper + 1)
        return;
    // The upper row now sits one below where it was; it goes where the
    // lower one came from.
    beginMoveRows({}, upper + 1, upper + 1, {}, lower + 1);
    std::rotate(rows + upper + 1, rows + upper + 2, rows + lower + 1);
    endMoveRows();
}

void SizeListModel::clear() {
    if (m_rows.empty())
        return;
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

int SizeListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

int SizeListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_headers.size());
}

QVariant SizeListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count() || role != Qt::DisplayRole)
        return {};
    const SizeRow& source = m_rows[size_t(index.row())];
    switch (index.column()) {
    case PathColumn:
        return source.path;
    case HeightColumn:
        return source.heightText;
    case WidthColumn:
        return source.widthText;
    default:
        return {};
    }
}

QVariant SizeListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < m_headers.size())
        return m_headers.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

} // namespace kelvara
