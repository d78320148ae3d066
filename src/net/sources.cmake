list(APPEND KELMO_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/HttpRequestThread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DownloadThread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HttpExchange.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SystemProxyFactory.cpp
)
