/*
 * Produces synthetic envelopes for tests and benchmarks. GenerateListText builds a
 * semicolon-separated list file from a seeded std::mt19937, drawing names from the word tables and
 * adding random digit strings and amounts, and it reports the line count and total.
 * GeneratedEnvelope fills a fixed header and builds each list with its own seed. It then derives
 * the totals from the finished lists and appends two random signature blobs. Every random choice
 * comes from an mt19937 seeded by the caller, so a given seed always yields identical bytes.
 */
#include <varnok/EnvelopeBuilder.h>

#include <random>

namespace varnok {

namespace {

// Surnames serve both genders. Pick takes the index rng() % N, with N read from the array type, so
// entries can be added to any table without other changes.
const char* const kSurnames[] = {
    "ШЕВЧЕНКО",
    "КОВАЛЕНКО",
    "БОНДАРЕНКО",
    "ТКАЧЕНКО",
    "КРАВЧЕНКО",
    "ОЛІЙНИК",
    "ШЕВЧУК",
    "ПОЛІЩУК",
    "БОЙКО",
    "КОВАЛЬЧУК",
    "МЕЛЬНИК",
    "ЛИСЕНКО",
    "САВЧЕНКО",
    "РУДЕНКО",
    "МОРОЗ",
    "МАРЧЕНКО",
    "ПЕТРЕНКО",
    "КЛИМЕНКО",
    "ПАВЛЕНКО",
    "ГОНЧАРЕНКО",
    "ВАСИЛЕНКО",
    "КУЗЬМЕНКО",
    "ЛЕВЧЕНКО",
    "ХАРЧЕНКО",
    "КАРПЕНКО",
    "РОМАНЕНКО",
    "ЛИТВИНЕНКО",
    "ФЕДОРЕНКО",
    "СИДОРЕНКО",
    "ТКАЧУК",
    "КРАВЧУК",
    "МАЗУР",
    "КУШНІР",
    "ЗАХАРЧЕНКО",
    "ГРИЦЕНКО",
    "ПАНЧЕНКО",
    "ДЕМЧЕНКО",
    "ПАВЛЮК",
    "БІЛИК",
    "ЯРЕМЧУК",
};

// First name and patronymic agree in gender; the surnames above serve both.
const char* const kMaleNames[] = {
    "ІВАН",
    "ПЕТРО",
    "МИКОЛА",
    "ВАСИЛЬ",
    "ОЛЕКСАНДР",
    "ВОЛОДИМИР",
    "АНАТОЛІЙ",
    "ГРИГОРІЙ",
    "МИХАЙЛО",
    "СТЕПАН",
    "ЮРІЙ",
    "ВІКТОР",
    "ЛЕОНІД",
    "БОРИС",
    "ЯРОСЛАВ",
    "ОЛЕГ",
};
const char* const kMalePatronymics[] = {
    "ІВАНОВИЧ",
    "ПЕТРОВИЧ",
    "МИКОЛАЙОВИЧ",
    "ВАСИЛЬОВИЧ",
    "ОЛЕКСАНДРОВИЧ",
    "ВОЛОДИМИРОВИЧ",
    "ГРИГОРОВИЧ",
    "МИХАЙЛОВИЧ",
    "СТЕПАНОВИЧ",
    "ЮРІЙОВИЧ",
    "ВІКТОРОВИЧ",
    "БОРИСОВИЧ",
};
const char* const kFemaleNames[] = {
    "ОЛЕНА",
    "ГАЛИНА",
    "МАРІЯ",
    "НАТАЛІЯ",
    "ОКСАНА",
    "ТЕТЯНА",
    "ЛЮДМИЛА",
    "НІНА",
    "ВАЛЕНТИНА",
    "ЛЮБОВ",
    "НАДІЯ",
    "ЗІНАЇДА",
    "ГАННА",
    "КАТЕРИНА",
    "ОЛЬГА",
    "ВІРА",
};
const char* const kFemalePatronymics[] = {
    "ІВАНІВНА",
    "ПЕТРІВНА",
    "МИКОЛАЇВНА",
    "ВАСИЛІВНА",
    "ОЛЕКСАНДРІВНА",
    "ВОЛОДИМИРІВНА",
    "ГРИГОРІВНА",
    "МИХАЙЛІВНА",
    "СТЕПАНІВНА",
    "ЮРІЇВНА",
    "ВІКТОРІВНА",
    "БОРИСІВНА",
};

template <std::size_t N>
const char* Pick(std::mt19937& rng, const char* const (&words)[N])
{
    return words[rng() % N];
}

// Each of the count characters becomes '0' plus rng() % 10, so leading zeros are kept and the
// width is always exactly count.
QByteArray Digits(std::mt19937& rng, int count)
{
    QByteArray out(count, '0');
    for (char& c : out)
        c = char('0' + rng() % 10);
    return out;
}

QByteArray Hundredths(qint64 value)
{
    // Adding 100 before formatting the remainder pads it to two digits. For 150007 this gives
    // 1500, then number(107).mid(1) = "07", so "1500.07". The amounts here are never negative.
    return QByteArray::number(value / 100) + '.' + QByteArray::number(100 + value % 100).mid(1);
}

}  // namespace

QByteArray GenerateListText(qsizetype approxBytes, quint32 seed, const QString& datePay, int& lines,
                            qint64& sumHundredths)
{
    std::mt19937 rng(seed);
    // One division serves one district: accounts share the branch's prefix.
    const QByteArray accountPrefix = "2620" + Digits(rng, 4);
    const QByteArray paymentDay = datePay.toLatin1();

    // The header row counts toward approxBytes. A target no larger than the header returns only
    // the header, with lines and sumHundredths at 0.
    QByteArray text = "N;РАХУНОК;ПРІЗВИЩЕ ІМ'Я ПО БАТЬКОВІ;ІПН;СУМА;ДАТА\r\n";
    text.reserve(approxBytes + 256);
    lines = 0;
    sumHundredths = 0;
    // Whole lines are appended until the size reaches approxBytes, so the text overshoots by at
    // most the last line. The 256 spare bytes of the reservation cover that overshoot.
    while (text.size() < approxBytes) {
        // Three of the five remainders choose female, so about 60% of recipients are women.
        const bool female = rng() % 5 < 3;
        // Amounts run from 150000 to 549999 hundredths (1500.00 to 5499.99), so each line adds at
        // most 549999 to the total.
        const qint64 amount = 150000 + qint64(rng() % 400000);
        ++lines;
        sumHundredths += amount;
        text += QByteArray::number(lines) + ';' + accountPrefix + Digits(rng, 6) + ';';
        text += Pick(rng, kSurnames);
        text += ' ';
        text += female ? Pick(rng, kFemaleNames) : Pick(rng, kMaleNames);
        text += ' ';
        text += female ? Pick(rng, kFemalePatronymics) : Pick(rng, kMalePatronymics);
        // A tax number opens with the holder's birth day counted from 1900-01-01.
        const QByteArray taxNumber = QByteArray::number(14610 + rng() % 7300) + Digits(rng, 5);
        text += ';' + taxNumber + ';' + Hundredths(amount) + ';' + paymentDay + "\r\n";
    }
    return text;
}

EnvelopeModel GeneratedEnvelope(int listCount, qsizetype listBytes, quint32 seed)
{
    EnvelopeModel model;
    model.id = QStringLiteral("KVYA-2026-%1").arg(seed, 6, 10, QLatin1Char('0'));
    model.okvy_code = QStringLiteral("26512");
    model.okvy_name = QStringLiteral("Головне управління КВЯ у Київській області");
    model.date_cr = QStringLiteral("05122026");
    model.MFO_filia = QStringLiteral("322313");
    model.filia_num = QStringLiteral("10026");
    model.filia_name = QStringLiteral("Київське обласне управління «Злагода-банк»");

    for (int i = 1; i <= listCount; ++i) {
        ListFileModel list;
        int lines = 0;
        qint64 sum = 0;
        // date_pay is set before the call because GenerateListText copies it into every line's
        // date column.
        list.date_pay = QStringLiteral("10122026");
        // Each list gets its own seed, seed * 7919 + i with unsigned wraparound. Seed 1 gives 7920
        // for list 1 and 7921 for list 2.
        list.content = GenerateListText(listBytes, seed * 7919u + quint32(i), list.date_pay, lines, sum);
        list.branch_num = QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
        list.branch_sum = QString::number(sum);
        list.branch_lines = QString::number(lines);
        list.file_name = QStringLiteral("%1_10122026.txt").arg(list.branch_num);
        model.lists.append(std::move(list));
    }
    // Totals are taken after every list is built, so full_sum and full_lines match the generated
    // content.
    model.full_sum = TotalSumText(model.lists);
    model.full_lines = TotalLinesText(model.lists);

    std::mt19937 rng(seed);
    // The signatures come from a fresh generator with the same seed. Each has 4 fixed bytes
    // followed by random bytes up to 1568 in all.
    for (int k = 0; k < 2; ++k) {
        // Shaped like a DER-encoded signature: a SEQUENCE with a long length.
        QByteArray signature("\x30\x82\x06\x1c", 4);
        while (signature.size() < 1568)
            signature += char(rng() & 0xff);
        model.signatures.append(signature);
    }
    return model;
}

}  // namespace varnok
