/*
 * Checks the shard text parser and how shards split a list of paths. ShardFromText must accept
 * index/count only when 1 ≤ index ≤ count. Shard::holds must give each position to exactly one of
 * the count shards: the one whose index minus one equals the position modulo count. Within each
 * shard, positions keep the list order.
 */
#include "app/cli/Shard.h"

#include <QSet>
#include <QTest>

using namespace kelvara;

class ShardTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void text_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("index"); // 0: refused
        QTest::addColumn<int>("count");
        QTest::newRow("1/1") << "1/1" << 1 << 1;
        QTest::newRow("3/7") << "3/7" << 3 << 7;
        QTest::newRow("7/7") << "7/7" << 7 << 7;
        // A zero index, an index above the count and a zero count all fall outside 1 ≤ index ≤
        // count.
        QTest::newRow("0/3") << "0/3" << 0 << 0;
        QTest::newRow("4/3") << "4/3" << 0 << 0;
        QTest::newRow("1/0") << "1/0" << 0 << 0;
        QTest::newRow("negative") << "-1/3" << 0 << 0;
        QTest::newRow("blank") << " 1/3" << 0 << 0;
        QTest::newRow("no slash") << "13" << 0 << 0;
        QTest::newRow("empty") << "" << 0 << 0;
    }
    void text() {
        QFETCH(QString, text);
        QFETCH(int, index);
        QFETCH(int, count);
        const std::optional<Shard> shard = ShardFromText(text);
        // A row with index 0 expects no value, and any other row expects both numbers back
        // unchanged.
        QCOMPARE(shard.has_value(), index != 0);
        if (shard) {
            QCOMPARE(shard->index, index);
            QCOMPARE(shard->count, count);
        }
    }

    // For N = 1..7 over lists of 0..50 paths, the N shards are disjoint,
    // keep the list order, and together hold every position exactly once.
    void slicesAreDisjointAndComplete() {
        for (int length = 0; length <= 50; ++length) {
            QStringList paths;
            for (int i = 0; i < length; ++i)
                paths << QStringLiteral("/p/%1.jpg").arg(i);
            for (int count = 1; count <= 7; ++count) {
                QSet<QString> seen;
                qsizetype total = 0;
                for (int index = 1; index <= count; ++index) {
                    QStringList slice;
                    for (qsizetype position = 0; position < paths.size(); ++position) {
                        if (Shard{index, count}.holds(position))
                            slice << paths[position];
                    }
                    for (qsizetype k = 0; k < slice.size(); ++k) {
                        // The position comes back from the name: "/p/12.jpg" loses "/p/" and
                        // ".jpg" to give 12, which with count 5 must sit in shard 3, since 12 % 5
                        // = 2.
                        const int position = slice[k].mid(3).chopped(4).toInt();
                        QCOMPARE(position % count, index - 1);
                        if (k > 0)
                            QVERIFY(slice[k - 1].mid(3).chopped(4).toInt() < position);
                        QVERIFY(!seen.contains(slice[k]));
                        seen.insert(slice[k]);
                    }
                    total += slice.size();
                }
                // Equal totals plus the duplicate check above mean no position is lost or held
                // twice.
                QCOMPARE(total, paths.size());
                QCOMPARE(seen.size(), paths.size());
            }
        }
    }
};

QTEST_GUILESS_MAIN(ShardTest)
#include "tst_shard.moc"
