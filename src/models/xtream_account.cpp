/*
 * Builds an account value from the provider's answer; a field that is missing or unusable keeps
 * its default, so an answer without "user_info" gives an account that is not authorised.
 */
#include "xtream_account.h"

#include "core/json/json_value.h"
#include "core/json/lenient.h"

namespace velora {

XtreamAccount XtreamAccount::fromJson(const json::JsonValue &response)
{
    const auto userInfo = response.toObject().value("user_info");
    const json::JsonObject info = userInfo ? userInfo->toObject() : json::JsonObject();
    XtreamAccount account;
    account.status = json::text(info.first({"status"}), QStringLiteral("Unknown"));

    // Accepts true, the number 1 in each numeric kind, or the exact string "1". The number 2, the
    // string "true" and a null all leave auth false.
    if (const auto auth = info.first({"auth"})) {
        account.auth = auth->isBool() ? auth->toBool()
                       : auth->kind() == json::JsonValue::Kind::Int || auth->kind() == json::JsonValue::Kind::UInt
                           ? auth->toDouble() == 1
                       : auth->kind() == json::JsonValue::Kind::Double ? auth->toDouble() == 1
                       : auth->isString() && auth->stringView() == "1";
    }

    // Zero or a negative number leaves expDate unset instead of giving a date at or before 1970.
    if (const auto seconds = json::nullableInt(info.first({"exp_date"})); seconds && *seconds > 0)
        account.expDate = QDateTime::fromSecsSinceEpoch(*seconds).toLocalTime();

    if (const auto formats = info.first({"allowed_output_formats"}); formats && formats->isArray()) {
        formats->toArray().forEach([&](const json::JsonValue &element) {
            const QString text = json::textForm(element);
            if (!text.isEmpty())
                account.allowedOutputFormats.append(text);
        });
    }
    return account;
}

} // namespace velora
