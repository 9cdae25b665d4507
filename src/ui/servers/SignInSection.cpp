// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/servers/SignInSection.h"

#include "platform/AppPaths.h"
#include "ui/ComboBox.h"
#include "ui/Widgets.h"
#include "ui/servers/SecretField.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace moorix {

SignInSection::SignInSection(QWidget *parent)
    : QWidget(parent)
    , m_form(new QFormLayout(this))
    , m_username(new QLineEdit(this))
    , m_method(new ComboBox(this))
    , m_keyFileRow(makeKeyFileRow())
    , m_password(new SecretField(SecretField::Form::line, this))
    , m_privateKey(new SecretField(SecretField::Form::block, this))
    , m_passphrase(new SecretField(SecretField::Form::line, this))
{
    m_username->setObjectName(QStringLiteral("username"));
    m_method->setObjectName(QStringLiteral("authMethod"));
    m_password->setObjectName(QStringLiteral("password"));
    m_privateKey->setObjectName(QStringLiteral("privateKey"));
    m_passphrase->setObjectName(QStringLiteral("passphrase"));
    m_privateKey->setPlaceholder(QStringLiteral("-----BEGIN OPENSSH PRIVATE KEY-----"));
    m_passphrase->setPlaceholder(tr("Only for an encrypted key"));
    for (const AuthMethod method : allAuthMethods)
        m_method->addItem(rawText(method), int(method));
    m_form->setContentsMargins(0, 0, 0, 0);
    m_form->setSpacing(10);
    m_form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_form->addRow(tr("User"), m_username);
    m_form->addRow(tr("Sign in with"), m_method);
    m_form->addRow(tr("Password"), m_password);
    m_form->addRow(tr("Key file"), m_keyFileRow);
    m_form->addRow(tr("Private key"), m_privateKey);
    m_form->addRow(tr("Passphrase"), m_passphrase);

    connect(m_method, &QComboBox::currentIndexChanged, this, [this] {
        updateRows();
        emit edited();
    });
    connect(m_username, &QLineEdit::textChanged, this, &SignInSection::edited);
    connect(m_keyFile, &QComboBox::editTextChanged, this, &SignInSection::edited);
    for (SecretField *field : {m_password, m_privateKey, m_passphrase})
        connect(field, &SecretField::edited, this, &SignInSection::edited);
    updateRows();
}

QWidget *SignInSection::makeKeyFileRow()
{
    auto *holder = new QWidget(this);
    m_keyFile = new ComboBox(holder);
    m_keyFile->setObjectName(QStringLiteral("keyFile"));
    m_keyFile->setEditable(true);
    m_keyFile->setAccessibleName(tr("Key file"));
    m_keyFile->lineEdit()->setPlaceholderText(QStringLiteral("~/.ssh/id_ed25519"));
    QPushButton *choose = Widgets::button(tr("Choose…"), QStringLiteral("chooseKeyFile"), holder);
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_keyFile, 1);
    row->addWidget(choose);
    connect(choose, &QPushButton::clicked, this, &SignInSection::chooseKeyFile);
    return holder;
}

void SignInSection::show(const ServerConnection &server)
{
    m_username->setText(server.username);
    m_method->setCurrentIndex(m_method->findData(int(server.authMethod)));
    m_keyFile->setEditText(server.privateKeyPath.value_or(QString()));
    setProtocol(server.networkProtocol);
}

void SignInSection::setProtocol(NetworkProtocol protocol)
{
    m_protocol = protocol;
    updateRows();
}

void SignInSection::setDetectedKeys(const QStringList &paths)
{
    const QString text = m_keyFile->currentText();
    m_keyFile->clear();
    m_keyFile->addItems(paths);
    m_keyFile->setEditText(text.isEmpty() && !paths.isEmpty() ? paths.first() : text);
}

void SignInSection::setStored(bool hasPassword, bool hasPassphrase, bool hasPrivateKey)
{
    m_password->setStored(hasPassword);
    m_passphrase->setStored(hasPassphrase);
    m_privateKey->setStored(hasPrivateKey);
}

AuthMethod SignInSection::method() const
{
    return supportsKeyAuth(m_protocol) ? AuthMethod(m_method->currentData().toInt()) : AuthMethod::password;
}

void SignInSection::read(ServerConnection &server) const
{
    server.username = m_username->text().trimmed();
    server.authMethod = method();
    const QString keyFile = m_keyFile->currentText().trimmed();
    server.privateKeyPath = server.authMethod == AuthMethod::privateKeyFile && !keyFile.isEmpty()
                                ? std::optional(AppPaths::expandTilde(keyFile))
                                : std::nullopt;
}

ConnectionCredentials SignInSection::secrets() const
{
    ConnectionCredentials secrets;
    secrets.password = m_password->secret();
    secrets.privateKeyText = m_privateKey->secret();
    secrets.passphrase = m_passphrase->secret();
    return secrets;
}

bool SignInSection::hasPastedKey() const
{
    const std::optional<QString> typed = m_privateKey->secret();
    return typed ? !typed->isEmpty() : m_privateKey->isStored();
}

QWidget &SignInSection::keyField() const
{
    return method() == AuthMethod::privateKeyPasted ? *static_cast<QWidget *>(m_privateKey) : *m_keyFile;
}

void SignInSection::updateRows()
{
    const AuthMethod shown = method();
    const bool isKey =
        shown == AuthMethod::privateKeyFile || shown == AuthMethod::privateKeyPasted || shown == AuthMethod::systemKey;
    m_form->setRowVisible(m_method, supportsKeyAuth(m_protocol));
    m_form->setRowVisible(m_password, shown == AuthMethod::password);
    m_form->setRowVisible(m_keyFileRow, shown == AuthMethod::privateKeyFile);
    m_form->setRowVisible(m_privateKey, shown == AuthMethod::privateKeyPasted);
    m_form->setRowVisible(m_passphrase, isKey);
}

void SignInSection::chooseKeyFile()
{
    auto *dialog = new QFileDialog(this, tr("Choose the private key"), AppPaths::home() + QStringLiteral("/.ssh"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setFilter(QDir::Files | QDir::Hidden);
    connect(dialog, &QFileDialog::fileSelected, m_keyFile, &QComboBox::setEditText);
    dialog->open();
}

} // namespace moorix
