list(APPEND KELMO_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/XmlCursor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GameCatalogue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DownloadThread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IconCache.cpp
  # The frame's request receiver is window-free logic, so it lives in the
  # core library beside the catalogue it feeds.
  ${CMAKE_CURRENT_LIST_DIR}/../shell/FrameRequestSink.cpp)
