// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace moorix {

/// A free text without what is a secret by its form: passwords in addresses ("ftp://me:word@host") and private keys,
/// each replaced by "[removed]". Any thread.
QString withoutSecrets(QString text);

} // namespace moorix
