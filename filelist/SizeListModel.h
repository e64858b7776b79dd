#pragma once

#include <QAbstractTableModel>
#include <QStringList>

#include <vector>

namespace kelvara {

// Row i repeats file row i with the picture's height and width as decimal
// text; the sizes stay empty until the picture has been measured, and stay
// empty for a picture that could not be measured.
struct SizeRow {
    QString path;
    QString heightText;
    QString widthText;
    bool measured = false; // tried, whether or not it gave a size
};

class SizeListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { PathColumn = 0, HeightColumn = 1, WidthColumn = 2 };

    explicit SizeListModel(QObject* parent = nullptr);

    void addColumn(const QString& header);

    int count() const { return int(m_rows.size()); }
    const SizeRow& row(int index) const { return m_rows.at(size_t(index)); }

    void append(const QStringList& paths);
    void setSizes(int index, int height, int width);
    void setUnmeasurable(int index);
    void removeAt(int index);
    void swap(int first, int second);
    void clear();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<SizeRow> m_rows;
    QStringList m_headers;
};

} // namespace kelvara
