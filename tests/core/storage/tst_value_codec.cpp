/*
 * Pins the storage format byte by byte. Whole frames come from encodeFrame(), which surrounds a
 * key and an optional value with a length and a checksum, while appendValue() and decodeValue()
 * handle a value alone. Three data tables split the cases: values that must encode and decode
 * exactly, types that are only decoded, and malformed input that must throw. The expected bytes
 * are written out as hex, so a change made alike to encoder and decoder still fails here, as it
 * would make existing stores unreadable.
 */
#include "core/storage/storage_error.h"
#include "core/storage/value_codec.h"

#include <QTest>
#include <QtEndian>

#include <cmath>

using namespace velora;


class TestValueCodec : public QObject
{
    Q_OBJECT

private:
    static QByteArray hex(const char *text) { return QByteArray::fromHex(text); }

private slots:
    void frameLayoutIsByteExact()
    {
        // key "k" = text "v": L(4) type(1) len(1) "k" | 04 len(4) "v" | crc(4)
        const QByteArray frame = codec::encodeFrame(QStringLiteral("k"), Value(QStringLiteral("v")));
        QCOMPARE(frame.size(), 4 + 1 + 1 + 1 + 1 + 4 + 1 + 4);
        // The length counts the whole frame of 17 bytes, itself and the checksum included.
        QCOMPARE(qFromLittleEndian<quint32>(frame.constData()), quint32(frame.size()));
        QCOMPARE(frame.mid(4, frame.size() - 8), hex("01016b04010000007" "6"));
        // The checksum covers everything before it, the length field too.
        QCOMPARE(qFromLittleEndian<quint32>(frame.constData() + frame.size() - 4),
                 codec::crc32Of(frame.constData(), frame.size() - 4));
        // zlib's CRC-32 of "123456789" is the standard check value.
        QCOMPARE(codec::crc32Of("123456789", 9), quint32(0xCBF43926));
    }

    void deletionFrameHasNoValue()
    {
        const QByteArray frame = codec::encodeFrame(QStringLiteral("ab"), std::nullopt);
        // A deletion is marked by having nothing between key and checksum, 12 bytes here. A stored
        // null would add its type byte 00 and make 13, so the two stay distinct.
        QCOMPARE(frame.size(), 4 + 1 + 1 + 2 + 4);
        QCOMPARE(frame.mid(4, 4), hex("01026162"));
    }

    void keyOver255BytesIsRefused()
    {
        QVERIFY_THROWS_EXCEPTION(StorageError, codec::encodeFrame(QString(256, QLatin1Char('a')), Value(1)));
        // The key length is a single byte at offset 5, after the length field and the key type.
        // 255 is the largest it can hold, and 256 would wrap to 0.
        QCOMPARE(codec::encodeFrame(QString(255, QLatin1Char('a')), Value(1)).at(5), char(255));
    }

    void valueEncodings_data()
    {
        QTest::addColumn<Value>("value");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("null") << Value() << hex("00");
        // Whole numbers are stored as eight-byte little-endian doubles, and just the type byte, 01
        // against 02, tells them from fractions.
        QTest::newRow("int 1") << Value(1) << hex("01000000000000f03f");
        QTest::newRow("double 0.5") << Value(0.5) << hex("02000000000000e03f");
        QTest::newRow("true") << Value(true) << hex("0301");
        QTest::newRow("false") << Value(false) << hex("0300");
        // The length counts UTF-8 bytes, not characters: one letter here, but a length of 2.
        QTest::newRow("text é") << Value(QStringLiteral("é")) << hex("0402000000c3a9");
        QTest::newRow("bytes") << Value::bytes(QByteArray("\x01\x02", 2)) << hex("05020000000102");
        QTest::newRow("text list") << Value(QStringList{QStringLiteral("a"), QString()}) << hex("09020000000100000061" "00000000");
        // An empty list takes the text list's type 09. That type stores its elements without a
        // type byte each, whereas the mixed list 0a gives each element its own.
        QTest::newRow("empty list") << Value(ValueList{}) << hex("0900000000");
        QTest::newRow("mixed list") << Value(ValueList{Value(1), Value(QStringLiteral("a"))})
                                    << hex("0a02000000" "01000000000000f03f" "040100000061");
        QTest::newRow("map") << Value(ValueMap{{QStringLiteral("a"), Value(true)}})
                             << hex("0b01000000" "040100000061" "0301");
        QTest::newRow("text set") << Value(ValueList{Value(QStringLiteral("a"))}, true) << hex("0f01000000" "0100000061");
    }

    void valueEncodings()
    {
        QFETCH(Value, value);
        QFETCH(QByteArray, bytes);
        QByteArray out;
        codec::appendValue(out, value);
        // Compared as hex so that a mismatch prints readable bytes.
        QCOMPARE(out.toHex(), bytes.toHex());
        QCOMPARE(codec::decodeValue(out.constData(), out.size()), value);
    }

    void readsTypesTheProgramDoesNotWrite_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Value>("expected");
        QTest::newRow("int list") << hex("060100000000000000000000c0") << Value(ValueList{Value(-2)});
        QTest::newRow("double list") << hex("0701000000000000000000e03f") << Value(ValueList{Value(0.5)});
        QTest::newRow("bool list") << hex("08020000000100") << Value(ValueList{Value(true), Value(false)});
        QTest::newRow("bool any non-zero") << hex("0307") << Value(true);
        QTest::newRow("int set") << hex("0d01000000000000000000f03f") << Value(ValueList{Value(1)}, true);
        QTest::newRow("double set") << hex("0e01000000000000000000e03f") << Value(ValueList{Value(0.5)}, true);
        QTest::newRow("any set") << hex("130100000000") << Value(ValueList{Value()}, true);
        // The stored double is 1.5, but type 01 promises a whole number, so it reads as 1.
        QTest::newRow("int fraction dropped") << hex("01000000000000f83f") << Value(1); // 1.5
        // Map keys are text in memory, so the numeric key 1 becomes "1".
        QTest::newRow("map with int key") << hex("0b01000000" "01000000000000f03f" "0300") << Value(ValueMap{{QStringLiteral("1"), Value(false)}});
    }

    void readsTypesTheProgramDoesNotWrite()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(Value, expected);
        QCOMPARE(codec::decodeValue(bytes.constData(), bytes.size()), expected);
    }

    void integerAbove2To53LosesPrecision()
    {
        // 2^53 + 1 has no exact double, so storing it rounds to 2^53, that is 9007199254740993 to
        // 9007199254740992. Larger identifiers would need to be kept as text.
        const qint64 big = (qint64(1) << 53) + 1;
        QByteArray out;
        codec::appendValue(out, Value(big));
        QCOMPARE(codec::decodeValue(out.constData(), out.size()).toInt(), qint64(1) << 53);
    }

    void malformedValuesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("extension type") << hex("210100");
        QTest::newRow("unknown type 12") << hex("0c");
        QTest::newRow("unknown type 200") << hex("c8");
        QTest::newRow("text past end") << hex("04ff00000061");
        // Claims 4294967295 elements with a single byte left, so the count cannot be taken at its
        // word.
        QTest::newRow("huge list count") << hex("0affffffff00");
        QTest::newRow("truncated double") << hex("020000");
        // 0301 is a complete true value; the byte after it must cause a refusal, not be ignored.
        QTest::newRow("trailing bytes") << hex("030100");
        QTest::newRow("empty") << QByteArray();
        // A list in a list a million deep (valid counts, a null at the bottom): read
        // on, it would run out of stack.
        QTest::newRow("one level past the bound") << hex("0a01000000").repeated(65) + hex("00");
        QTest::newRow("nested past the bound") << hex("0a01000000").repeated(1000000) + hex("00");
        // One level is a map with the key "k" whose value is the next map. A hundred of them show
        // that maps count towards the bound as lists do.
        QTest::newRow("maps nested past the bound") << hex("0b010000000401000000" "6b").repeated(100) + hex("00");
    }

    void malformedValuesAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY_THROWS_EXCEPTION(StorageError, codec::decodeValue(bytes.constData(), bytes.size()));
    }

    // The program's own values nest a few levels; nesting up to the bound still reads.
    void nestingUpToTheBoundReads()
    {
        // 64 lists around a null must read, while the table above refuses 65, which fixes the
        // bound from both sides.
        const QByteArray bytes = hex("0a01000000").repeated(64) + hex("00");
        Value value = codec::decodeValue(bytes.constData(), bytes.size());
        int depth = 0;
        // Each list holds exactly one element, so first() is valid at every level, and the null at
        // the bottom ends the loop.
        while (value.type() == Value::Type::List) {
            ++depth;
            value = Value(value.toList().first());
        }
        QCOMPARE(depth, 64);
        QVERIFY(value.isNull());
    }
};

QTEST_APPLESS_MAIN(TestValueCodec)
#include "tst_value_codec.moc"
