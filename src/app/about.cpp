/*
 * Shows the name, the application version and, when a web page is given, a link that opens it
 * through Desktop::openUrl; OK accepts the dialog.
 */
#include "app/about.h"

#include "ui/desktop.h"
#include "ui/widgets.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

TfmAbout::TfmAbout(const QString &webPage, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("О программе"));
    auto *lay = new QVBoxLayout(this);
    auto *name = new QLabel(QStringLiteral("<h2>Вельмора</h2>"));
    lay->addWidget(name);
    lay->addWidget(new QLabel(QStringLiteral("Версия ") + QCoreApplication::applicationVersion()));
    if (!webPage.isEmpty()) {
        // The address is HTML-escaped before it goes into the markup, so characters such as & or "
        // cannot break the anchor.
        auto *link = new QLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(webPage.toHtmlEscaped()));
        link->setTextInteractionFlags(Qt::TextBrowserInteraction);
        // The link opens only through this connection, since the label itself is not set to open
        // external links.
        connect(link, &QLabel::linkActivated, this, [](const QString &url) { Desktop::openUrl(QUrl(url)); });
        lay->addWidget(link);
    }
    auto *ok = ui::button(QStringLiteral("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    lay->addWidget(ok, 0, Qt::AlignRight);
}
