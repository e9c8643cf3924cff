#pragma once

#include <QString>

namespace velora {

// A playlist's username and password, exactly as entered.
struct XtreamCredentials
{
    QString username;
    QString password;

    bool operator==(const XtreamCredentials &) const = default;
};

} // namespace velora
