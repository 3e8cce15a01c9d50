# Sandbox settings: every host is on loopback, served by tools/ and the test fixtures.
set(QORV_SUBSCRIPTION_HOST "127.0.0.1:8443")
set(QORV_CONTROL_PANEL_HOST "127.0.0.1:8444")
set(QORV_ALLOWED_ORIGINS "https://127.0.0.1:8443,https://127.0.0.1:8444")
set(QORV_SPEED_TEST_HOST "127.0.0.1:8445")
set(QORV_TRACE_URL "https://127.0.0.1:8446/cdn-cgi/trace")
set(QORV_CONNECTIVITY_URL "https://127.0.0.1:8446/generate_204")
set(QORV_RELEASE_BASE_PRIMARY "https://127.0.0.1:8447")
set(QORV_RELEASE_BASE_SECONDARY "https://127.0.0.1:8448")
# The sandbox's state folder (tools/sandbox/make-state makes it): its test CA is trusted and its
# release-signing key compiled in, so this build talks to the local sandbox and to nothing else.
set(QORV_SANDBOX_STATE "${CMAKE_BINARY_DIR}/sandbox-state" CACHE PATH "State folder of tools/sandbox")
set(QORV_RELEASE_PUBLIC_KEY "RWQf6LRCGA9i53mlYecO4IzT51TGPpvWucNSCh1CBM0QTaLn73Y7GFO3")
if(EXISTS "${QORV_SANDBOX_STATE}/release/minisign.pub")
  file(STRINGS "${QORV_SANDBOX_STATE}/release/minisign.pub" _sandbox_key_lines)
  list(GET _sandbox_key_lines -1 QORV_RELEASE_PUBLIC_KEY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${QORV_SANDBOX_STATE}/release/minisign.pub")
else()
  message(WARNING "No sandbox state in ${QORV_SANDBOX_STATE}: run tools/sandbox/make-state first "
                  "(or scripts/demo); until then releases do not verify")
endif()
set(QORV_EXTRA_CA_FILE "${QORV_SANDBOX_STATE}/tls/ca.pem")
set(QORV_SERVICE_SOCKET "/tmp/qorv-sandbox/qorv-client-daemon.sock")
set(QORV_SERVICE_PIPE "\\\\\\\\.\\\\pipe\\\\qorv-client-daemon-sandbox")
set(QORV_SERVICE_UID 0)
set(QORV_SERVICE_RUNS_AS_CURRENT_USER true)  # the fake tunnel service runs as the developer
set(QORV_BOT_HANDLE "@qorv_sandbox_bot")
set(QORV_VERSION "0.1.58")
set(QORV_BUILD 59)
