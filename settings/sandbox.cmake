# Sandbox settings: every host is on loopback, served by tools/ and the test fixtures.
set(QORV_SUBSCRIPTION_HOST "127.0.0.1:8443")
set(QORV_CONTROL_PANEL_HOST "127.0.0.1:8444")
set(QORV_ALLOWED_ORIGINS "https://127.0.0.1:8443,https://127.0.0.1:8444")
set(QORV_SPEED_TEST_HOST "127.0.0.1:8445")
set(QORV_TRACE_URL "https://127.0.0.1:8446/cdn-cgi/trace")
set(QORV_CONNECTIVITY_URL "https://127.0.0.1:8446/generate_204")
set(QORV_RELEASE_BASE_PRIMARY "https://127.0.0.1:8447")
set(QORV_RELEASE_BASE_SECONDARY "https://${QORV_SUBSCRIPTION_HOST}/dl")
# The sandbox release-signing key (its secret half is kept by whoever runs the sandbox releases,
# never in the repository); it differs from the production key, so nothing signed for the sandbox
# installs in a production client.
set(QORV_RELEASE_PUBLIC_KEY "RWTp+32BkIxpLLpWBKkdGAxb2DX/fI//UjIhcjki9a+FYTmiaOUZmqR+")
set(QORV_ANDROID_SIGNER_SHA256 "1111111111111111111111111111111111111111111111111111111111111111")
set(QORV_IOS_STORE_HOST "127.0.0.1")
set(QORV_IOS_BETA_HOST "localhost")
# The sandbox's state folder (tools/sandbox/make-state makes it): its test CA is trusted and, when
# it holds one, its own release-signing key replaces the key above, so releases that tools/sandbox
# signs verify in this build.
set(QORV_SANDBOX_STATE "${CMAKE_BINARY_DIR}/sandbox-state" CACHE PATH "State folder of tools/sandbox")
if(EXISTS "${QORV_SANDBOX_STATE}/release/minisign.pub")
  file(STRINGS "${QORV_SANDBOX_STATE}/release/minisign.pub" _sandbox_key_lines)
  list(GET _sandbox_key_lines -1 QORV_RELEASE_PUBLIC_KEY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${QORV_SANDBOX_STATE}/release/minisign.pub")
endif()
set(QORV_EXTRA_CA_FILE "${QORV_SANDBOX_STATE}/tls/ca.pem")
set(QORV_SERVICE_SOCKET "/tmp/qorv-sandbox/qorv-client-daemon.sock")
set(QORV_SERVICE_PIPE "\\\\\\\\.\\\\pipe\\\\qorv-client-daemon-sandbox")
set(QORV_SERVICE_UID 0)
set(QORV_SERVICE_RUNS_AS_CURRENT_USER true)  # the fake tunnel service runs as the developer
set(QORV_BOT_HANDLE "@qorv_sandbox_bot")
set(QORV_BOT_URL "https://chat.qorv.example/qorv_sandbox_bot")
set(QORV_SITE_URL "https://qorv.example/")
set(QORV_VERSION "0.1.58")
set(QORV_BUILD 59)
