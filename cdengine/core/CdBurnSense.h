#pragma once
// What a failed request's outcome means, for the status lines and the log:
// "sense 03/0C/09" followed by a short name of the known codes, or the
// note that the drive did not answer.

#include <QString>

#include <functional>

struct TScsiRequestContext;

// The text-resource key that names a failure ("btSenseUnderrun"), empty
// when the codes are not among the known ones.
QString ScsiSenseKey(const TScsiRequestContext &Context);
// The whole description; Translate turns keys into texts.
QString ScsiFailureText(const TScsiRequestContext &Context,
                        const std::function<QString(const QString &Key)> &Translate);
