/*
 * Lists CUPS queues and sends raw print jobs to the scheduler over IPP. Each entry point opens its
 * own connection through connect. Each request names the same attribute list, and read_printer
 * fills one CupsQueue per printer group of the answer; the printer_rules functions then judge
 * whether it is virtual or has a problem. Failures come back as "PRINT_FAILED:" plus the numeric
 * IPP status, or as "PRINTER_NOT_FOUND".
 */
#include <cups/cups.h>

#include <memory>

#include "platform/common/printer_rules.h"
#include "platform/printers.h"

namespace tarvo::platform {
namespace {

// These are the only attributes read_printer understands, so requests ask the scheduler for just
// these.
constexpr const char* kAttributes[] = {"printer-name",  "printer-make-and-model", "device-uri",
                                       "printer-state", "printer-state-reasons",  "printer-type"};

struct HttpClose {
  void operator()(http_t* h) const { httpClose(h); }
};
using Http = std::unique_ptr<http_t, HttpClose>;
struct IppDelete {
  void operator()(ipp_t* i) const { ippDelete(i); }
};
using Ipp = std::unique_ptr<ipp_t, IppDelete>;

Error failed(int code) { return err("PRINT_FAILED:" + std::to_string(code)); }

Result<Http> connect() {
  // Uses the configured CUPS server, port and encryption, with a blocking connection and a 5000 ms
  // timeout; a failed connection is reported as the service-unavailable status.
  Http http(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 5000, nullptr));
  if (!http) return failed(IPP_STATUS_ERROR_SERVICE_UNAVAILABLE);
  return http;
}

std::string text_attr(ipp_attribute_t* a) {
  // A missing attribute or a missing first value reads as empty text.
  const char* v = a ? ippGetString(a, 0, nullptr) : nullptr;
  return v ? v : "";
}

// Reads the printer attributes from `attr` onwards up to the next separator;
// returns the attribute after it.
ipp_attribute_t* read_printer(ipp_t* response, ipp_attribute_t* attr, CupsQueue& out) {
  // Stops at the first attribute outside the printer group, which separates printers in a
  // multi-printer answer, or at the end. ippNextAttribute advances the response's own cursor, so
  // `attr` must be that cursor's current attribute.
  for (; attr && ippGetGroupTag(attr) == IPP_TAG_PRINTER; attr = ippNextAttribute(response)) {
    const char* name = ippGetName(attr);
    if (!name) continue;
    std::string key = name;
    if (key == "printer-name") out.name = text_attr(attr);
    else if (key == "printer-make-and-model") out.driver = text_attr(attr);
    else if (key == "device-uri") out.device_uri = text_attr(attr);
    else if (key == "printer-state") out.state = ippGetInteger(attr, 0);
    else if (key == "printer-type") out.type = static_cast<std::uint32_t>(ippGetInteger(attr, 0));
    else if (key == "printer-state-reasons")
      for (int i = 0; i < ippGetCount(attr); ++i) {
        const char* r = ippGetString(attr, i, nullptr);
        // Leaving out "none" gives a printer without reasons an empty list.
        if (r && std::string(r) != "none") out.reasons.emplace_back(r);
      }
  }
  return attr;
}

ipp_t* request(ipp_op_t op) {
  ipp_t* req = ippNewRequest(op);
  ippAddStrings(req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(std::size(kAttributes)), nullptr, kAttributes);
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  return req;
}

std::string printer_uri(const std::string& name) {
  char uri[HTTP_MAX_URI];
  // The queue name is escaped into the path, e.g. "/printers/Office" on localhost at the IPP port.
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                   name.c_str());
  return uri;
}

PrinterFacts facts_of(const CupsQueue& queue) {
  return PrinterFacts{queue.name, queue.driver, queue.device_uri, queue_virtual(queue), queue_problem(queue)};
}

// Get-Printer-Attributes of one queue.
Result<CupsQueue> printer_facts(http_t* http, const std::string& name) {
  ipp_t* req = request(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printer_uri(name).c_str());
  Ipp response(cupsDoRequest(http, req, "/"));
  ipp_status_t status = cupsLastError();
  if (status == IPP_STATUS_ERROR_NOT_FOUND) return err("PRINTER_NOT_FOUND");
  // Only the successful-ok statuses, up to ok-conflicting, pass; anything above them is a failure.
  if (!response || status > IPP_STATUS_OK_CONFLICTING) return failed(status);
  CupsQueue facts;
  ipp_attribute_t* attr = ippFirstAttribute(response.get());
  while (attr && ippGetGroupTag(attr) != IPP_TAG_PRINTER) attr = ippNextAttribute(response.get());
  read_printer(response.get(), attr, facts);
  // An answer without printer-name keeps the name that was asked for.
  if (facts.name.empty()) facts.name = name;
  return facts;
}

}  // namespace

Result<std::vector<PrinterFacts>> spooler_printers() {
  TRY(http, connect());
  Ipp response(cupsDoRequest(http.get(), request(IPP_OP_CUPS_GET_PRINTERS), "/"));
  ipp_status_t status = cupsLastError();
  std::vector<PrinterFacts> printers;
  if (status == IPP_STATUS_ERROR_NOT_FOUND) return printers;  // the scheduler's answer for no queues
  if (!response || status > IPP_STATUS_OK_CONFLICTING) return failed(status);
  ipp_attribute_t* attr = ippFirstAttribute(response.get());
  while (attr) {
    while (attr && ippGetGroupTag(attr) != IPP_TAG_PRINTER) attr = ippNextAttribute(response.get());
    if (!attr) break;
    CupsQueue queue;
    attr = read_printer(response.get(), attr, queue);
    // A group without a printer-name is dropped.
    if (!queue.name.empty()) printers.push_back(facts_of(queue));
  }
  return printers;
}

std::string default_printer_name() {
  auto http = connect();
  // No connection yields an empty name, not an error.
  if (!http) return "";
  // A null name asks CUPS for the default destination.
  cups_dest_t* dest = cupsGetNamedDest(http->get(), nullptr, nullptr);
  std::string name = dest && dest->name ? dest->name : "";
  if (dest) cupsFreeDests(1, dest);
  return name;
}

Result<std::optional<std::string>> spooler_print_raw(const std::string& printer, const std::string& job_name,
                                                     std::span<const std::uint8_t> data) {
  TRY(http, connect());
  TRY_VOID(printer_facts(http.get(), printer));  // the queue must exist: "PRINTER_NOT_FOUND"

  int job = cupsCreateJob(http.get(), printer.c_str(), job_name.c_str(), 0, nullptr);
  if (job == 0) {
    ipp_status_t status = cupsLastError();
    if (status == IPP_STATUS_ERROR_NOT_FOUND) return err("PRINTER_NOT_FOUND");
    return failed(status);
  }
  // Cancels the created job so that a failed upload leaves no job behind, then reports the failing
  // status.
  auto abort_job = [&](int code) -> Error {
    cupsCancelJob2(http.get(), printer.c_str(), job, 0);
    return failed(code);
  };
  if (cupsStartDocument(http.get(), printer.c_str(), job, job_name.c_str(), CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE)
    return abort_job(cupsLastError());
  constexpr std::size_t kChunk = 64 * 1024;
  // Data goes out in 64 KiB pieces; 150 KiB is sent as 64, 64 and 22 KiB.
  for (std::size_t at = 0; at < data.size(); at += kChunk) {
    std::size_t n = std::min(kChunk, data.size() - at);
    if (cupsWriteRequestData(http.get(), reinterpret_cast<const char*>(data.data() + at), n) != HTTP_STATUS_CONTINUE) {
      cupsFinishDocument(http.get(), printer.c_str());
      return abort_job(cupsLastError());
    }
  }
  ipp_status_t finished = cupsFinishDocument(http.get(), printer.c_str());
  if (finished > IPP_STATUS_OK_CONFLICTING) return abort_job(finished);

  auto queue = printer_facts(http.get(), printer);
  // The job is already accepted here, so failing to re-read the queue counts as no problem instead
  // of an error. Otherwise the queue's current problem, such as paper out or paused, is returned
  // alongside the successful job.
  if (!queue) return std::optional<std::string>{};
  return queue_problem(*queue);
}

}  // namespace tarvo::platform
