# Key-value store: the helper the crash test kills, and the credential-store tests, which run
# only inside a private D-Bus session with a throw-away keyring (never the user's own).

add_executable(kv_crash_writer ${CMAKE_CURRENT_SOURCE_DIR}/kv/crash_writer.cpp)
target_compile_options(kv_crash_writer PRIVATE ${KORVA_WARNINGS})
target_link_libraries(kv_crash_writer PRIVATE korva_storage)
if(TARGET tests_storage)
    add_dependencies(tests_storage kv_crash_writer)
    target_compile_definitions(tests_storage PRIVATE KORVA_KV_CRASH_WRITER="$<TARGET_FILE:kv_crash_writer>")
endif()

add_executable(tests_kv_keychain ${CMAKE_CURRENT_SOURCE_DIR}/kv/keychain_test.cpp)
target_compile_options(tests_kv_keychain PRIVATE ${KORVA_WARNINGS})
target_link_libraries(tests_kv_keychain PRIVATE korva_test_support korva_application)

# A Secret Service that never answers, or one that holds its answer as a password prompt would.
add_executable(kv_fake_secret_service ${CMAKE_CURRENT_SOURCE_DIR}/kv/fake_secret_service.cpp)
target_compile_options(kv_fake_secret_service PRIVATE ${KORVA_WARNINGS})
target_link_libraries(kv_fake_secret_service PRIVATE Qt6::Core Qt6::DBus)
add_dependencies(tests_kv_keychain kv_fake_secret_service)

set(KORVA_PRIVATE_KEYRING ${CMAKE_SOURCE_DIR}/scripts/with-private-keyring)
add_test(NAME storage.keychain.secret_service
    COMMAND ${KORVA_PRIVATE_KEYRING} --unlocked $<TARGET_FILE:tests_kv_keychain> --gtest_filter=SecretService.*:StartUpWithCredentialStore.*)
add_test(NAME storage.keychain.locked_keyring
    COMMAND ${KORVA_PRIVATE_KEYRING} --locked $<TARGET_FILE:tests_kv_keychain>
        --gtest_filter=NoUsableSecretService.*-NoUsableSecretService.NoProviderGivesUpAtOnce)
add_test(NAME storage.keychain.no_provider
    COMMAND ${KORVA_PRIVATE_KEYRING} --none $<TARGET_FILE:tests_kv_keychain> --gtest_filter=NoUsableSecretService.*:StartUpWithCredentialStore.*)
add_test(NAME storage.keychain.silent_provider
    COMMAND ${KORVA_PRIVATE_KEYRING} --silent $<TARGET_FILE:tests_kv_keychain> --gtest_filter=SilentSecretService.*:StartUpWithCredentialStore.*)
add_test(NAME storage.keychain.prompting_provider
    COMMAND ${KORVA_PRIVATE_KEYRING} --prompting $<TARGET_FILE:tests_kv_keychain> --gtest_filter=PromptingSecretService.*:StartUpWithCredentialStore.*)
set_tests_properties(storage.keychain.silent_provider storage.keychain.prompting_provider
    PROPERTIES ENVIRONMENT "KORVA_FAKE_SECRET_SERVICE=$<TARGET_FILE:kv_fake_secret_service>")
set_tests_properties(storage.keychain.secret_service storage.keychain.locked_keyring storage.keychain.no_provider
    storage.keychain.silent_provider storage.keychain.prompting_provider
    PROPERTIES LABELS "storage;keychain" TIMEOUT 120)

# The private keyring itself: nothing it started may outlive it.
add_test(NAME storage.keychain.nothing_left_running
    COMMAND sh ${CMAKE_SOURCE_DIR}/tests/scripts/private_keyring_cleanup_test.sh ${KORVA_PRIVATE_KEYRING})
set_tests_properties(storage.keychain.nothing_left_running PROPERTIES LABELS "storage;keychain" TIMEOUT 120)
# These two time the first frame while the credential store stalls: run alone, like the other
# tests that time the UI thread, so the suite's load does not fail them.
set_tests_properties(storage.keychain.silent_provider storage.keychain.prompting_provider PROPERTIES RUN_SERIAL TRUE)
