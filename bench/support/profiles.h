/*
 * Joins JSON text by hand, with no JSON library, so each fragment has to bring its own quotes,
 * commas and closing braces. One pass over the nodes draws hosts, ports and keys from a generator
 * seeded anew on each call; the groups then refer to those nodes by tag, and the rule lists and
 * hosts are joined around them. Two helpers sit on top: one turns a byte size into node and entry
 * counts, the other varies only the hosts object. Both keep what they made, so a repeated request
 * costs a lookup instead of a build.
 */
#pragma once
// Generated sing-box profiles shaped like the ones the service hands out: mixed outbound types
// with TLS and transport objects, selector and URL-test groups (one per country), a private
// network group, DNS servers and rules, route rules and inline rule sets. The same size always
// gives the same text.
#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace qorv::bench {

// Adds the quotes and escapes nothing: the text must hold no quote, backslash or control
// character, which is true of the tags, hosts and hex strings made below.
inline std::string textOf(const std::string &s) { return "\"" + s + "\""; }

inline std::string list(const std::vector<std::string> &items) {
    std::string out = "[";
    // The comma goes before each item but the first, so an empty vector gives [] and no comma
    // trails.
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ',';
        out += textOf(items[i]);
    }
    return out + "]";
}

// `nodes` outbounds and `domains` rule-set entries; `hostKeys` members in dns.hosts.
inline std::string singBoxProfile(int nodes, int domains, int hostKeys = 0) {
    static const char *const kCountries[] = {"DE", "US", "NL", "SE", "FR", "JP", "GB", "CA", "SG", "FI"};
    static const char *const kCities[] = {"Frankfurt", "Ashburn", "Amsterdam", "Stockholm", "Paris",
                                          "Tokyo",     "London",  "Toronto",   "Singapore", "Helsinki"};
    // Local to the call and with a fixed seed, so the text depends on the arguments and not on
    // earlier calls. Each draw moves the sequence on: adding or removing one changes what is drawn
    // after it.
    std::mt19937 rng(20261216);
    // n must be above zero. The standard fixes the raw output of mt19937, while
    // uniform_int_distribution may give other numbers in another standard library; the remainder
    // avoids that.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto hex = [&](int n) {
        static const char digits[] = "0123456789abcdef";
        std::string s;
        for (int i = 0; i < n; ++i) s += digits[pick(16)];
        return s;
    };
    auto uuid = [&] { return hex(8) + "-" + hex(4) + "-" + hex(4) + "-" + hex(4) + "-" + hex(12); };

    std::vector<std::string> tags;
    std::vector<std::vector<std::string>> byCountry(std::size(kCountries));
    std::string servers;
    for (int i = 0; i < nodes; ++i) {
        // Countries repeat every 10 nodes and protocols every 6, so their pairs repeat after 30.
        // Both cycles are even, so an even i gets a flag, one of DE, NL, FR, GB or SG, and one of
        // vless, trojan or hysteria2.
        const int c = i % static_cast<int>(std::size(kCountries));
        // In UTF-8 a regional indicator is F0 9F 87 and a last byte from A6 for A to BF for Z, so
        // the letter moves that byte alone: DE ends in A9 and AA.
        const char *cc = kCountries[c];
        // Half carry the flag (two regional indicators), half a plain code.
        std::string tag = (i % 2 ? std::string(cc) + "-" + kCities[c] + "-" + std::to_string(i)
                                 : "\xF0\x9F\x87" + std::string(1, char(0xA6 + (cc[0] - 'A'))) + "\xF0\x9F\x87" +
                                       std::string(1, char(0xA6 + (cc[1] - 'A'))) + " " + kCities[c] + " " +
                                       std::to_string(i));
        // The index is part of both tag forms and keeps them unique, which the groups need because
        // they name nodes by tag.
        tags.push_back(tag);
        byCountry[c].push_back(tag);
        const std::string host = "n" + std::to_string(i) + "." + hex(6) + ".example.net";
        // From 443 to 2442. It is drawn for wireguard nodes too, although they write a fixed port.
        const int port = 443 + pick(2000);
        std::string node;
        // Key fields take hex digits, which are also base64 characters, in base64 lengths: 43
        // digits match a 32-byte key, 22 and == a 16-byte one, the size the AES-128 shadowsocks
        // method uses.
        switch (i % 6) {
        case 0:
            node = R"({"type":"vless","tag":)" + textOf(tag) + R"(,"server":)" + textOf(host) +
                   R"(,"server_port":)" + std::to_string(port) + R"(,"uuid":)" + textOf(uuid()) +
                   R"(,"flow":"xtls-rprx-vision","tls":{"enabled":true,"server_name":"www.microsoft.com",)"
                   R"("utls":{"enabled":true,"fingerprint":"chrome"},"reality":{"enabled":true,"public_key":)" +
                   textOf(hex(43)) + R"(,"short_id":)" + textOf(hex(8)) + "}}}";
            break;
        case 1:
            node = R"({"type":"vmess","tag":)" + textOf(tag) + R"(,"server":)" + textOf(host) +
                   R"(,"server_port":)" + std::to_string(port) + R"(,"uuid":)" + textOf(uuid()) +
                   R"(,"security":"auto","alter_id":0,"transport":{"type":"ws","path":"/)" + hex(10) +
                   R"(","headers":{"Host":)" + textOf(host) + R"(}},"tls":{"enabled":true,"server_name":)" +
                   textOf(host) + "}}";
            break;
        case 2:
            node = R"({"type":"trojan","tag":)" + textOf(tag) + R"(,"server":)" + textOf(host) +
                   R"(,"server_port":)" + std::to_string(port) + R"(,"password":)" + textOf(hex(24)) +
                   R"(,"tls":{"enabled":true,"server_name":)" + textOf(host) +
                   R"(,"alpn":["h2","http/1.1"],"insecure":false}})";
            break;
        case 3:
            node = R"({"type":"shadowsocks","tag":)" + textOf(tag) + R"(,"server":)" + textOf(host) +
                   R"(,"server_port":)" + std::to_string(port) +
                   R"(,"method":"2022-blake3-aes-128-gcm","password":)" + textOf(hex(22) + "==") +
                   R"(,"multiplex":{"enabled":true,"protocol":"h2mux","max_connections":4,"padding":true}})";
            break;
        case 4:
            node = R"({"type":"hysteria2","tag":)" + textOf(tag) + R"(,"server":)" + textOf(host) +
                   R"(,"server_port":)" + std::to_string(port) + R"(,"up_mbps":)" + std::to_string(50 + pick(200)) +
                   R"(,"down_mbps":)" + std::to_string(100 + pick(900)) + R"(,"password":)" + textOf(hex(16)) +
                   R"(,"obfs":{"type":"salamander","password":)" + textOf(hex(12)) +
                   R"(},"tls":{"enabled":true,"server_name":)" + textOf(host) + "}}";
            break;
        default:
            node = R"({"type":"wireguard","tag":)" + textOf(tag) + R"(,"server":)" + textOf(host) +
                   R"(,"server_port":51820,"local_address":["172.16.0.2/32","fd01:5ca1:ab1e::2/128"],)"
                   R"("private_key":)" + textOf(hex(43) + "=") + R"(,"peer_public_key":)" + textOf(hex(43) + "=") +
                   R"(,"reserved":[)" + std::to_string(pick(256)) + "," + std::to_string(pick(256)) + "," +
                   std::to_string(pick(256)) + R"(],"mtu":1408,"country":)" + textOf(cc) + "}";
            break;
        }
        // The leading comma is right even for the first node, because the groups, never empty,
        // come before the nodes in the outbounds array.
        servers += "," + node;
    }

    std::string groups = R"({"type":"selector","tag":"select","outbounds":)" +
                         list([&] {
                             std::vector<std::string> all{"auto"};
                             all.insert(all.end(), tags.begin(), tags.end());
                             return all;
                         }()) +
                         R"(,"default":"auto","interrupt_exist_connections":true},)"
                         R"({"type":"urltest","tag":"auto","outbounds":)" +
                         list(tags) + R"(,"url":"https://www.gstatic.com/generate_204","interval":"3m","tolerance":50})";
    // With fewer than 10 nodes some countries have none; skipping them avoids groups with an empty
    // outbounds list.
    for (std::size_t c = 0; c < std::size(kCountries); ++c) {
        if (byCountry[c].empty()) continue;
        groups += R"(,{"type":"urltest","tag":"auto-)" + std::string(kCountries[c]) + R"(","outbounds":)" +
                  list(byCountry[c]) + R"(,"interval":"5m"})";
    }
    groups += R"(,{"type":"selector","tag":"networks-office","outbounds":)" +
              list({tags.empty() ? std::string("direct") : tags.front()}) + "}";

    // Rule-set entries spread over an inline ads set, a direct list and a proxied list.
    std::vector<std::string> ads, direct, proxied;
    // Entries are dealt out in turn: 10 of them make 4 ads, 3 direct and 3 proxied. The direct
    // list is written twice, in a DNS rule and in a route rule, the other two once.
    for (int i = 0; i < domains; ++i) {
        std::string d = hex(4 + pick(8)) + (i % 3 ? ".example.com" : ".example.org");
        (i % 3 == 0 ? ads : i % 3 == 1 ? direct : proxied).push_back(std::move(d));
    }
    std::string hosts;
    if (hostKeys > 0) {
        hosts = R"("hosts":{)";
        // The index fills the last three octets: 70000 gives 10.1.17.112. These draws come after
        // all others, so hostKeys leaves the nodes and entries unchanged.
        for (int i = 0; i < hostKeys; ++i)
            hosts += (i ? ",\"" : "\"") + std::string("h") + std::to_string(i) + "." + hex(6) + ".lan\":[\"10." +
                     std::to_string(i / 65536 % 256) + "." + std::to_string(i / 256 % 256) + "." +
                     std::to_string(i % 256) + "\"]";
        hosts += "},";
    }

    // The rules name servers, outbounds and rule sets by tag, so a tag renamed here must change
    // wherever it is used. Route rules are tried in order: sniff stands first because the protocol
    // match after it needs its result.
    return R"({"log":{"level":"warn","timestamp":true},"dns":{)" + hosts +
           R"("servers":[{"tag":"remote","address":"https://1.1.1.1/dns-query","detour":"select"},)"
           R"({"tag":"local","address":"local","detour":"direct"},{"tag":"block","address":"rcode://success"}],)"
           R"("rules":[{"outbound":"any","server":"local"},{"rule_set":["ads"],"server":"block"},)"
           R"({"domain_suffix":)" + list(direct) + R"(,"server":"local"}],"final":"remote","strategy":"ipv4_only",)"
           R"("independent_cache":true},"outbounds":[)" + groups + servers +
           R"(,{"type":"direct","tag":"direct"},{"type":"block","tag":"block"},{"type":"dns","tag":"dns-out"}],)"
           R"("route":{"rules":[{"action":"sniff","timeout":"300ms"},{"protocol":"dns","action":"hijack-dns"},)"
           R"({"ip_is_private":true,"outbound":"direct"},{"rule_set":["ads"],"action":"reject"},)"
           R"({"domain_suffix":)" + list(direct) + R"(,"outbound":"direct"},{"domain_suffix":)" + list(proxied) +
           R"(,"outbound":"select"},{"port":[22,3389],"network":"tcp","outbound":"direct"}],)"
           R"("rule_set":[{"tag":"ads","type":"inline","rules":[{"domain_suffix":)" + list(ads) +
           R"(}]},{"tag":"geoip-private","type":"remote","format":"binary",)"
           R"("url":"https://rules.example/geoip-private.srs","download_detour":"direct","update_interval":"24h"}],)"
           R"("final":"select","default_mark":255},"experimental":{"cache_file":{"enabled":true,"store_fakeip":false},)"
           R"("clash_api":{"external_controller":"127.0.0.1:9090","default_mode":"rule"}}})";
}

// A profile of about `bytes`: outbounds and rule-set entries grow together.
inline const std::string &profileOfSize(std::size_t bytes) {
    // Keyed by the size asked for, not by the length of the text that came out.
    static std::vector<std::pair<std::size_t, std::string>> made;
    for (const auto &[size, text] : made)
        if (size == bytes) return text;
    // At least 6 nodes, one of each protocol; 1,000,000 bytes give 1111 + 6 = 1117.
    const int nodes = static_cast<int>(bytes / 900) + 6;
    // Nodes are drawn before entries, so the final text has these same nodes and only the entries
    // add to this length. If it already exceeds the request, no entries are added and the text is
    // longer than asked.
    const std::size_t base = singBoxProfile(nodes, 0).size();
    // An entry costs about 20 bytes, and most of them appear in two places (DNS and route).
    const int domains = bytes > base ? static_cast<int>((bytes - base) / 32) : 0;
    made.emplace_back(bytes, singBoxProfile(nodes, domains));
    return made.back().second;
}

// A small profile whose dns.hosts object holds `keys` members.
inline const std::string &profileWithHosts(int keys) {
    static std::vector<std::pair<int, std::string>> made;
    for (const auto &[k, text] : made)
        if (k == keys) return text;
    // Nodes and entries stay at 20 and 200, so texts for different key counts differ only in
    // dns.hosts.
    made.emplace_back(keys, singBoxProfile(20, 200, keys));
    return made.back().second;
}

}  // namespace qorv::bench
