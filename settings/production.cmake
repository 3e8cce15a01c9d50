# Production settings.
# PLACEHOLDERS: the service's real host names, the chat-bot handle and the release-signature key are
# supplied by the release build. Every value below of the form *.qorv.example or marked "placeholder"
# is one of them; everything else is fixed by the client's protocol.
set(QORV_SUBSCRIPTION_HOST "sub.qorv.example")                 # placeholder
set(QORV_CONTROL_PANEL_HOST "panel.qorv.example")              # placeholder
set(QORV_ALLOWED_ORIGINS "https://sub.qorv.example,https://panel.qorv.example")
set(QORV_SPEED_TEST_HOST "speed.qorv.example")                 # placeholder
set(QORV_TRACE_URL "https://trace.qorv.example/cdn-cgi/trace") # placeholder host
set(QORV_CONNECTIVITY_URL "https://check.qorv.example/generate_204") # placeholder host
set(QORV_RELEASE_BASE_PRIMARY "https://releases.qorv.example")   # placeholder
# The second release base is the subscription host under "/dl".
set(QORV_RELEASE_BASE_SECONDARY "https://${QORV_SUBSCRIPTION_HOST}/dl")
set(QORV_RELEASE_PUBLIC_KEY "RWQf6LRCGA9i53mlYecO4IzT51TGPpvWucNSCh1CBM0QTaLn73Y7GFO3")  # placeholder
# SHA-256 of the Android package-signing certificate, 64 lowercase hex digits.
set(QORV_ANDROID_SIGNER_SHA256 "0000000000000000000000000000000000000000000000000000000000000000") # placeholder
# The hosts the "ios" release links must name: the store's app listing and its beta testing.
set(QORV_IOS_STORE_HOST "apps.store.example")                 # placeholder
set(QORV_IOS_BETA_HOST "beta.store.example")                  # placeholder
set(QORV_SERVICE_SOCKET "/run/qorv/qorv-client-daemon.sock")
set(QORV_SERVICE_PIPE "\\\\\\\\.\\\\pipe\\\\qorv-client-daemon")
set(QORV_SERVICE_UID 0)
set(QORV_SERVICE_RUNS_AS_CURRENT_USER false)
set(QORV_EXTRA_CA_FILE "")
set(QORV_BOT_HANDLE "@qorv_bot")                                # placeholder
set(QORV_BOT_URL "https://chat.qorv.example/qorv_bot")                 # placeholder
set(QORV_SITE_URL "https://qorv.example/")                      # placeholder
set(QORV_VERSION "0.1.58")
set(QORV_BUILD 59)
