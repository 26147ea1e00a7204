// The fixture machine's disk safety and repair requests, answered from its volumes.
#include "tests/support/fixture_backend.h"

namespace testing_support {

namespace {

platform::PsResult number_answer(const std::optional<int>& number) {
    return platform::PsResult{0, number ? QString::number(*number) + QLatin1Char('\n') : QString(),
                              QString()};
}

QString flag(bool b) {
    return b ? QStringLiteral("True") : QStringLiteral("False");
}

}  // namespace

platform::PsResult FixtureBackend::safe_usb_disk_number(int) {
    for (const Volume& v : volumes_) {
        if (v.bus_type == QLatin1String("USB") && !v.is_boot && !v.is_system) {
            return number_answer(v.disk_number);
        }
    }
    return number_answer(std::nullopt);
}

platform::PsResult FixtureBackend::usb_disk_number_for_model(const QString& friendly_name, int) {
    for (const Volume& v : volumes_) {
        if (v.bus_type == QLatin1String("USB") &&
            v.model.compare(friendly_name, Qt::CaseInsensitive) == 0) {
            return number_answer(v.disk_number);
        }
    }
    return number_answer(std::nullopt);
}

platform::PsResult FixtureBackend::disk_identity(int disk_number, int) {
    if (identity_line) {
        return platform::PsResult{0, *identity_line + QLatin1Char('\n'), QString()};
    }
    for (const Volume& v : volumes_) {
        if (v.disk_number == disk_number) {
            return platform::PsResult{
                0,
                QStringList{QString::number(v.disk_number), v.model, v.bus_type, flag(v.is_boot),
                            flag(v.is_system), QString::number(v.size)}
                        .join(QLatin1Char('|')) +
                    QLatin1Char('\n'),
                QString()};
        }
    }
    return platform::PsResult{0, QStringLiteral("|||||\n"), QString()};
}

platform::PsResult FixtureBackend::disk_diagnosis(int) {
    return diagnosis_result.value_or(platform::PsResult{});
}

platform::PsResult FixtureBackend::assign_drive_letter(int) {
    repairs << QStringLiteral("letter");
    return drive_letter_result.value_or(platform::PsResult{});
}

platform::PsResult FixtureBackend::set_disk_online(int disk_number, const QString& model,
                                                   qint64 size, int) {
    repairs << QStringLiteral("online %1 %2 %3")
                   .arg(QString::number(disk_number), model, QString::number(size));
    return set_disk_result.value_or(platform::PsResult{});
}

platform::PsResult FixtureBackend::clear_disk_read_only(int disk_number, const QString& model,
                                                        qint64 size, int) {
    repairs << QStringLiteral("readonly %1 %2 %3")
                   .arg(QString::number(disk_number), model, QString::number(size));
    return set_disk_result.value_or(platform::PsResult{});
}

}  // namespace testing_support
