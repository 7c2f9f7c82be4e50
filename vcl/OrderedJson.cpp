/*
 * Turns JSON text, or an existing QJsonValue, into an OrderedJson tree. OrderedJson::Parse makes a
 * Parser for one text and runs Document, which descends recursively through Value, Literal, Number
 * and String. These share one cursor, FPos, and each leaves it just past what it consumed. The
 * first problem ends the parse with an OrderedJson::Error holding the cursor's byte offset, so no
 * partial tree is returned. FromValue reaches the same kind of tree without the parser.
 */
#include "vcl/OrderedJson.h"

#include <QJsonArray>
#include <QJsonObject>

#include <tuple>

namespace
{

// Deeper nesting than any form needs; the limit keeps malformed input from exhausting the stack.
constexpr int MaxDepth = 64;

// A single-use, single-pass reader: FPos is never reset, so each text needs its own Parser.
class Parser
{
public:
    explicit Parser(const QByteArray& Text) : FText(Text) {}

    OrderedJson Document()
    {
        OrderedJson value = Value(0);
        // Value stops right after the value, so trailing whitespace must be skipped before the end
        // test; otherwise a final newline would count as garbage.
        SkipSpace();
        if (FPos != FText.size())
            Fail(QStringLiteral("garbage after the document"));
        return value;
    }

private:
    [[noreturn]] void Fail(const QString& Problem) const
    {
        throw OrderedJson::Error{FPos, Problem};
    }

    void SkipSpace()
    {
        while (FPos < FText.size() && (FText[FPos] == ' ' || FText[FPos] == '\t' ||
                                       FText[FPos] == '\n' || FText[FPos] == '\r'))
            ++FPos;
    }

    // Does not move the cursor. The '\0' returned at the end lets callers compare characters
    // without a bounds check of their own; where the end must be told from a real NUL byte, they
    // compare FPos with the size.
    char Peek() const { return FPos < FText.size() ? FText[FPos] : '\0'; }

    // Skips whitespace before C but not after it; whatever reads next has to do that itself.
    void Expect(char C)
    {
        SkipSpace();
        if (Peek() != C)
            Fail(FPos == FText.size() ? QStringLiteral("unexpected end of the text")
                                      : QStringLiteral("expects '%1'").arg(QLatin1Char(C)));
        ++FPos;
    }

    // Depth is 0 for the root and grows by one per array or object, so values at depths 0 to 64
    // are accepted and one at 65 is refused before it recurses further.
    OrderedJson Value(int Depth)
    {
        if (Depth > MaxDepth)
            Fail(QStringLiteral("nested too deeply"));
        SkipSpace();
        OrderedJson value;
        switch (Peek()) {
        case '{':
            value.Type = QJsonValue::Object;
            ++FPos;
            SkipSpace();
            // An empty object has to leave here, because the loop below reads a member before it
            // looks for a comma.
            if (Peek() == '}')
                return ++FPos, value;
            // Another round runs only after a comma, which the condition itself consumes (++FPos
            // is nonzero, so it never ends the loop). A trailing comma is therefore an error:
            // after {"a":1, String finds '}' and reports that it expects a string.
            do {
                // String does not skip whitespace, unlike Value, so the space before a key must go
                // here.
                SkipSpace();
                QString key = String();
                Expect(':');
                // A repeated key is appended like any other; nothing is looked up or replaced.
                value.Members.push_back({std::move(key), Value(Depth + 1)});
                SkipSpace();
            } while (Peek() == ',' && ++FPos);
            Expect('}');
            return value;
        case '[':
            value.Type = QJsonValue::Array;
            ++FPos;
            SkipSpace();
            if (Peek() == ']')
                return ++FPos, value;
            do {
                value.Items.push_back(Value(Depth + 1));
                SkipSpace();
            } while (Peek() == ',' && ++FPos);
            Expect(']');
            return value;
        case '"':
            value.Type = QJsonValue::String;
            value.Scalar = String();
            return value;
        case '\0':
            Fail(QStringLiteral("unexpected end of the text"));
        default:
            return Literal();
        }
    }

    // Tries the three words, then leaves the rest to Number, whose "expects a value" thus also
    // covers stray characters such as the ']' in [1,].
    OrderedJson Literal()
    {
        for (const auto& [word, type, scalar] :
             {std::tuple{"true", QJsonValue::Bool, QVariant(true)},
              std::tuple{"false", QJsonValue::Bool, QVariant(false)},
              std::tuple{"null", QJsonValue::Null, QVariant()}}) {
            // Only the prefix is compared: for truex this returns true with the cursor on x, which
            // the caller then refuses as garbage or as a missing bracket.
            if (QByteArrayView(FText).sliced(FPos).startsWith(word)) {
                FPos += qstrlen(word);
                return {type, scalar, {}, {}};
            }
        }
        return Number();
    }

    // JSON's grammar exactly: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
    OrderedJson Number()
    {
        const qsizetype start = FPos;
        auto digits = [&] {
            const qsizetype from = FPos;
            while (Peek() >= '0' && Peek() <= '9')
                ++FPos;
            return FPos > from;
        };
        if (Peek() == '-')
            ++FPos;
        // Taken before digits() moves the cursor. With 01, digits() consumes two characters after
        // a leading zero and the number is refused; a lone 0 consumes one and passes.
        const bool leadingZero = Peek() == '0';
        const qsizetype integerStart = FPos;
        if (!digits() || (leadingZero && FPos - integerStart > 1))
            Fail(QStringLiteral("expects a value"));
        // The comma expression steps over the point first, so 1. fails for want of digits after
        // it.
        if (Peek() == '.' && (++FPos, !digits()))
            Fail(QStringLiteral("expects digits after the decimal point"));
        if (Peek() == 'e' || Peek() == 'E') {
            ++FPos;
            if (Peek() == '+' || Peek() == '-')
                ++FPos;
            if (!digits())
                Fail(QStringLiteral("expects digits in the exponent"));
        }
        bool ok = false;
        const double number = FText.mid(start, FPos - start).toDouble(&ok);
        if (!ok) // only an overflow gets here; the grammar is checked above
            Fail(QStringLiteral("a number too large"));
        return {QJsonValue::Double, number, {}, {}};
    }

    // Copies unescaped stretches whole and decodes only escapes singly. For a\nb it flushes a,
    // appends a line feed, restarts the run at b and flushes that at the closing quote. Cutting at
    // quotes and backslashes never splits a character, since UTF-8 uses no ASCII bytes inside
    // multi-byte sequences.
    QString String()
    {
        if (Peek() != '"')
            Fail(QStringLiteral("expects a string"));
        ++FPos;
        QString text;
        qsizetype runStart = FPos;
        auto flush = [&] {
            text += QString::fromUtf8(FText.constData() + runStart, FPos - runStart);
        };
        for (;;) {
            const char c = Peek();
            // Must precede the control character test, because Peek gives '\0' at the end too.
            if (FPos == FText.size())
                Fail(QStringLiteral("unterminated string"));
            // Where char is signed, bytes from 0x80 up are negative and would pass for control
            // characters without the cast.
            if (static_cast<unsigned char>(c) < 0x20)
                Fail(QStringLiteral("a control character in a string"));
            if (c == '"') {
                flush();
                ++FPos;
                return text;
            }
            if (c != '\\') {
                ++FPos;
                continue;
            }
            flush();
            ++FPos;
            text += Escape();
            runStart = FPos;
        }
    }

    QChar Escape()
    {
        const char c = Peek();
        ++FPos;
        switch (c) {
        case '"':
        case '\\':
        case '/':
            return QLatin1Char(c);
        case 'b':
            return QLatin1Char('\b');
        case 'f':
            return QLatin1Char('\f');
        case 'n':
            return QLatin1Char('\n');
        case 'r':
            return QLatin1Char('\r');
        case 't':
            return QLatin1Char('\t');
        case 'u': {
            // One UTF-16 unit; a surrogate pair is two escapes that QString joins by itself.
            bool ok = false;
            // Near the end mid() returns fewer than four bytes that may still convert, such as 41,
            // hence the separate length test.
            const ushort unit = FText.mid(FPos, 4).toUShort(&ok, 16);
            if (!ok || FPos + 4 > FText.size())
                Fail(QStringLiteral("expects four hexadecimal digits after \\u"));
            FPos += 4;
            return QChar(unit);
        }
        default:
            // Steps back so that the reported offset is that of the character after the backslash.
            --FPos;
            Fail(QStringLiteral("an unknown escape sequence"));
        }
    }

    // A reference, not a copy: the text must outlive the parser.
    const QByteArray& FText;
    qsizetype FPos = 0;
};

} // namespace

// Searches linearly. The pointer leads into Members and is valid only until that vector changes.
const OrderedJson* OrderedJson::Find(QStringView Key) const
{
    for (const Member& member : Members)
        if (member.Key == Key)
            return &member.Value;
    return nullptr;
}

OrderedJson OrderedJson::Parse(const QByteArray& Text)
{
    return Parser(Text).Document();
}

OrderedJson OrderedJson::FromValue(const QJsonValue& Value)
{
    OrderedJson result;
    result.Type = Value.type();
    if (Value.isObject()) {
        const QJsonObject object = Value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            result.Members.push_back({it.key(), FromValue(it.value())});
    } else if (Value.isArray()) {
        // Null is left out below so that Scalar stays an invalid QVariant, as Literal leaves it.
        for (const QJsonValue& item : Value.toArray())
            result.Items.push_back(FromValue(item));
    } else if (!Value.isNull()) {
        result.Scalar = Value.toVariant();
    }
    return result;
}

// Undefined, and any value outside the enum, falls out of the switch to "nothing".
QString JsonTypeName(QJsonValue::Type Type)
{
    switch (Type) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nothing");
}
