// Mail by SMTP without a mail program: through a configured server, or
// straight to each recipient's mail exchanger found with an own DNS resolver.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// True when at least one connection delivered the mail. attachments: file
// paths joined by "|". An empty server sends to each recipient's exchanger.
bool MailBySmtp(const std::string& sender, const std::string& recipients, const std::string& subject,
                const std::string& report, const std::string& attachments, const std::string& server, uint32_t port,
                const std::string& account, const std::string& password);
// Host name of a mail exchanger of the address's domain, or empty.
std::string FindMailExchanger(const std::string& address);
std::string DecipherSmtpPassword(const std::string& stored, const std::string& account, const std::string& server);

// ---- Pieces, for tests -------------------------------------------------------------

// Every line that starts with "." gets a second one.
std::string DotStuffed(const std::string& text);
// "=?ISO-8859-1?Q?...?=" with every byte but 0-9, A-Z and a-z as "=XX".
std::string EncodedSubject(const std::string& subject);
// "<a@x>, <b@y>": each address in its own brackets; one holding "<" stays.
std::string AngleList(const std::string& recipients);
// The name at offset pos of a DNS message, following compression pointers;
// false for a malformed name (a loop, a pointer forward or past the end, a
// label past the end).
bool ReadDnsName(const uint8_t* message, std::size_t length, std::size_t pos, std::string& name, std::size_t* next = nullptr);

// Where the resolver asks: the root servers' names (or dotted numbers) and
// the port, and the time it waits for a reply; tests point them at loopback.
void SetDnsRootServers(const std::vector<std::string>& servers, uint16_t port, uint32_t waitMs = 5000);
// The time the SMTP client waits for a reply (7 s unless a test shortens it).
void SetSmtpReplyWait(uint32_t waitMs);
