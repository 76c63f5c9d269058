/*
 * Virtual printer hardware for tests and the demo under Wine. Never part of
 * the product: Wine has no parallel port, USB host controller or USB printer,
 * so this driver provides them below the device boundary and the product's
 * own code paths (CreateFile, DeviceIoControl, SetupAPI) run unchanged.
 *
 * Devices:
 *   \Device\KT204Vhw            link KT204Vhw     ready check for loaders
 *   \Device\Parallel0           link LPT1         the first parallel port
 *   \Device\KT204VhwHcd0..9     links HCD0..HCD9  USB host controllers
 *   \Device\KT204VhwHub0..15    links KT204VHub0..15  USB hubs (root or external)
 *   \Device\KT204VhwPrinter0..7 USB printers, reached through device
 *                               interfaces of their interface class
 *
 * Configuration, under HKLM\SOFTWARE\KT204VirtualHardware (written by tests
 * and the loader; read at every request, except the USB printer set, which is
 * read when the driver starts):
 *   Parallel           "Reply" binary: the raw ID (length field, ID); no value
 *                      means no printer on the port
 *   Usb\HCD<n>         "RootHub" number: index of the root hub; no key means
 *                      no controller n
 *   Usb\Hub<h>         "Ports" number
 *   Usb\Hub<h>\Port<p> "Status", "Vendor", "Product" numbers; "ChildHub"
 *                      number: an external hub; "IsHub" 1 without "ChildHub":
 *                      a hub whose name cannot be read
 *   UsbPrinters\<i>    "Interface" 0-2 (row of the interface table),
 *                      "HardwareId", "InstanceId" strings, "PortNumber"
 *                      number (written as the interface's "Port Number"),
 *                      "Reply" binary
 *
 * The USB printers are plain devices flagged as bus-enumerated so that Wine
 * lets them register device interfaces; this trick is for Wine only.
 */
#include <ntddk.h>
#include <stddef.h>

/* Pool tag shared by the allocations here and the frees that name it; ExFreePoolWithTag expects
   the tag the block was allocated with. */
#define VHW_TAG 0x5748564B
#define VHW_HCD_COUNT 10
/* Valid hub indexes are 0 to 15. The count itself doubles as the "no hub" fallback in NumberAt
   calls, so a missing value and one out of range fail the same comparison. */
#define VHW_HUB_COUNT 16
#define VHW_PRINTER_COUNT 8
/* Largest registry value QueryValue makes room for, which also bounds the "Reply" data a device
   can return. */
#define VHW_MAX_REPLY 8192
/* Sets the size of every VHW_PATH, about 1 KB each. They live on the kernel stack, and
   MakeLinkedDevice holds two while MakeDevice holds a third, so raising this costs stack several
   times over. */
#define VHW_PATH_CHARS 512
#define VHW_ID_CHARS 128

/* Parallel port requests. */
#define VHW_PAR_QUERY_DEVICE_ID CTL_CODE(FILE_DEVICE_PARALLEL_PORT, 3, METHOD_BUFFERED, FILE_ANY_ACCESS)
#define VHW_PAR_QUERY_RAW_DEVICE_ID CTL_CODE(FILE_DEVICE_PARALLEL_PORT, 12, METHOD_BUFFERED, FILE_ANY_ACCESS)
/* The low two bits of this code are 1, METHOD_IN_DIRECT, unlike the buffered codes above. Its
   output therefore arrives through the MDL, which is why ParallelControl gets its buffer from
   OutputBuffer. */
#define VHW_LPT_QUERY_ID_9X 0x11
/* USB hub requests (root hub name and node information share one code). */
#define VHW_USB_ROOT_HUB_NAME 0x220408
#define VHW_USB_NODE_INFORMATION 0x220408
#define VHW_USB_NODE_CONNECTION_INFORMATION 0x22040C
#define VHW_USB_NODE_CONNECTION_NAME 0x220414

/* The standard USB hub structures, packed as the system declares them. */
#pragma pack(push, 1)
typedef struct {
    ULONG ActualLength;
    WCHAR RootHubName[1];
} VHW_ROOT_HUB_NAME;

typedef struct {
    ULONG NodeType;
    UCHAR bDescriptorLength;
    UCHAR bDescriptorType;
    UCHAR bNumberOfPorts;
    USHORT wHubCharacteristics;
    UCHAR bPowerOnToPowerGood;
    UCHAR bHubControlCurrent;
    UCHAR bRemoveAndPowerMask[64];
    BOOLEAN HubIsBusPowered;
} VHW_NODE_INFORMATION;

typedef struct {
    ULONG ConnectionIndex;
    UCHAR bLength;
    UCHAR bDescriptorType;
    USHORT bcdUSB;
    UCHAR bDeviceClass;
    UCHAR bDeviceSubClass;
    UCHAR bDeviceProtocol;
    UCHAR bMaxPacketSize0;
    USHORT idVendor;
    USHORT idProduct;
    USHORT bcdDevice;
    UCHAR iManufacturer;
    UCHAR iProduct;
    UCHAR iSerialNumber;
    UCHAR bNumConfigurations;
    UCHAR CurrentConfigurationValue;
    BOOLEAN LowSpeed;
    BOOLEAN DeviceIsHub;
    USHORT DeviceAddress;
    ULONG NumberOfOpenPipes;
    ULONG ConnectionStatus;
} VHW_CONNECTION_INFORMATION;

typedef struct {
    ULONG ConnectionIndex;
    ULONG ActualLength;
    WCHAR NodeName[1];
} VHW_CONNECTION_NAME;
#pragma pack(pop)

/* Callers parse these replies by fixed byte offsets, so a changed field or lost packing must break
   the build. For example, idVendor sits at 4+1+1+2+1+1+1+1 = 12, and ConnectionStatus at 31 plus
   its 4 bytes gives the total of 35. */
_Static_assert(offsetof(VHW_ROOT_HUB_NAME, RootHubName) == 4, "root hub name");
_Static_assert(sizeof(VHW_NODE_INFORMATION) == 76, "node information");
_Static_assert(offsetof(VHW_NODE_INFORMATION, bNumberOfPorts) == 6, "port count");
_Static_assert(offsetof(VHW_CONNECTION_INFORMATION, idVendor) == 12, "vendor id");
_Static_assert(offsetof(VHW_CONNECTION_INFORMATION, idProduct) == 14, "product id");
_Static_assert(offsetof(VHW_CONNECTION_INFORMATION, DeviceIsHub) == 24, "hub flag");
_Static_assert(offsetof(VHW_CONNECTION_INFORMATION, ConnectionStatus) == 31, "connection status");
_Static_assert(sizeof(VHW_CONNECTION_INFORMATION) == 35, "connection information");
_Static_assert(offsetof(VHW_CONNECTION_NAME, NodeName) == 8, "connection name");

/* Stored in each device extension. One set of dispatch routines serves all devices and uses the
   role to tell them apart. */
enum { ROLE_CONTROL, ROLE_PARALLEL, ROLE_HCD, ROLE_HUB, ROLE_PRINTER };

/* The device extension, zeroed by MakeDevice. The index is both the number at the end of a
   numbered device's name and the number in its configuration key, so the two always refer to the
   same entry. */
typedef struct {
    ULONG role;
    ULONG index;
    /* USB printers only. */
    ULONG interfaceRow;
    WCHAR hardwareId[VHW_ID_CHARS];
    WCHAR instanceId[VHW_ID_CHARS];
    /* Filled by IoRegisterDeviceInterface and owned by the device until Unload frees it. A null
       Buffer means no interface was registered. */
    UNICODE_STRING interfaceLink;
    BOOLEAN interfaceEnabled;
} VHW_DEVICE;

static const GUID kInterfaceClasses[3] = {
    {0x28D78FAD, 0x5A12, 0x11D1, {0xAE, 0x5B, 0x00, 0x00, 0xF8, 0x03, 0xA8, 0xC2}},
    {0x76F4B720, 0xF62F, 0x11D1, {0x9C, 0x52, 0x00, 0x00, 0x83, 0x61, 0x2A, 0xA1}},
    {0x75704901, 0x8AD0, 0x11D3, {0xB0, 0x4B, 0x00, 0x10, 0x4B, 0x02, 0x01, 0x0E}},
};
/* Runs parallel to kInterfaceClasses: the same row gives a printer's interface class and the one
   control code it answers. A new row needs an entry in both tables and a wider range check in
   MakePrinter. */
static const ULONG kInterfaceCodes[3] = {0x220034, 0x220010, 0x232420};

/* ---- Text paths ------------------------------------------------------------ */

typedef struct {
    WCHAR text[VHW_PATH_CHARS];
    ULONG length;
} VHW_PATH;

static void PathStart(VHW_PATH *path) { path->length = 0; path->text[0] = 0; }

/* Appends up to `chars` characters, stopping early at a NUL or when only the terminator still
   fits. Text that does not fit is cut off without an error. The explicit count lets
   WritePortNumber append a slice from the middle of a longer string. */
static void PathAdd(VHW_PATH *path, const WCHAR *part, ULONG chars)
{
    ULONG i;
    for (i = 0; i < chars && part[i] && path->length + 1 < VHW_PATH_CHARS; ++i)
        path->text[path->length++] = part[i];
    path->text[path->length] = 0;
}

static void PathText(VHW_PATH *path, const WCHAR *part) { PathAdd(path, part, VHW_PATH_CHARS); }

static void PathNumber(VHW_PATH *path, ULONG number)
{
    WCHAR digits[12];
    int n = 0;
    /* Digits come out lowest first and are then copied in reverse: 12 is stored as '2', '1' and
       written as "12". The do-while makes 0 yield "0" rather than nothing, which names such as
       HCD0 depend on. */
    do {
        digits[n++] = (WCHAR)(L'0' + number % 10);
        number /= 10;
    } while (number && n < 11);
    while (n > 0 && path->length + 1 < VHW_PATH_CHARS)
        path->text[path->length++] = digits[--n];
    path->text[path->length] = 0;
}

static void PathUnicode(VHW_PATH *path, UNICODE_STRING *string)
{
    /* The string only points into path->text and owns nothing. The path must stay alive and
       unchanged for as long as the string is used. */
    RtlInitUnicodeString(string, path->text);
}

/* Builds the key for a device or for one of its children. "Usb\Hub" with index 2 and "Port" with 5
   gives ...\Usb\Hub2\Port5. Without withFirstIndex no number follows the first part, as for
   "Parallel"; a null second part ends the path there. */
static void ConfigPath(VHW_PATH *path, const WCHAR *first, ULONG firstIndex, BOOLEAN withFirstIndex,
                       const WCHAR *second, ULONG secondIndex)
{
    PathStart(path);
    PathText(path, L"\\Registry\\Machine\\SOFTWARE\\KT204VirtualHardware\\");
    PathText(path, first);
    if (withFirstIndex)
        PathNumber(path, firstIndex);
    if (second) {
        PathText(path, L"\\");
        PathText(path, second);
        PathNumber(path, secondIndex);
    }
}

/* ---- Registry ---------------------------------------------------------------- */

static NTSTATUS OpenKeyPath(VHW_PATH *path, HANDLE *key)
{
    UNICODE_STRING name;
    OBJECT_ATTRIBUTES attributes;
    PathUnicode(path, &name);
    /* OBJ_KERNEL_HANDLE keeps the handle out of the calling process's handle table, since requests
       run in the context of whichever program sent them. */
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, NULL, NULL);
    return ZwOpenKey(key, KEY_READ, &attributes);
}

static BOOLEAN KeyExists(VHW_PATH *path)
{
    HANDLE key;
    if (!NT_SUCCESS(OpenKeyPath(path, &key)))
        return FALSE;
    ZwClose(key);
    return TRUE;
}

/* The value's data in a pool block (free with ExFreePoolWithTag). */
static NTSTATUS QueryValue(HANDLE key, const WCHAR *valueName, KEY_VALUE_PARTIAL_INFORMATION **value)
{
    UNICODE_STRING name;
    ULONG size = (ULONG)(sizeof(KEY_VALUE_PARTIAL_INFORMATION) + VHW_MAX_REPLY);
    NTSTATUS status;
    RtlInitUnicodeString(&name, valueName);
    *value = ExAllocatePoolWithTag(PagedPool, size, VHW_TAG);
    if (!*value)
        return STATUS_INSUFFICIENT_RESOURCES;
    /* A value too large for the block comes back as STATUS_BUFFER_OVERFLOW, which NT_SUCCESS
       rejects. Oversized data is thus treated as a failed read instead of being used in part. */
    status = ZwQueryValueKey(key, &name, KeyValuePartialInformation, *value, size, &size);
    if (!NT_SUCCESS(status)) {
        /* On failure the block is already freed here, so callers free it only after success. */
        ExFreePoolWithTag(*value, VHW_TAG);
        *value = NULL;
    }
    return status;
}

static BOOLEAN ReadNumber(HANDLE key, const WCHAR *name, ULONG *number)
{
    KEY_VALUE_PARTIAL_INFORMATION *value;
    BOOLEAN read = FALSE;
    if (!NT_SUCCESS(QueryValue(key, name, &value)))
        return FALSE;
    /* A value of another type or with too few bytes counts as missing. The output is left
       untouched then, so callers can preset a default, as MakePrinter does with row 0. */
    if (value->Type == REG_DWORD && value->DataLength >= sizeof(ULONG)) {
        memcpy(number, value->Data, sizeof(ULONG));
        read = TRUE;
    }
    ExFreePoolWithTag(value, VHW_TAG);
    return read;
}

static BOOLEAN ReadText(HANDLE key, const WCHAR *name, WCHAR *text, ULONG chars)
{
    KEY_VALUE_PARTIAL_INFORMATION *value;
    ULONG i, count;
    if (!NT_SUCCESS(QueryValue(key, name, &value)))
        return FALSE;
    count = value->DataLength / sizeof(WCHAR);
    /* Registry strings need not be stored with a NUL, so the copy ends at a NUL, at the end of the
       data or when the target is full. With 128 characters of room at most 127 are copied and the
       terminator takes the next place. */
    for (i = 0; i + 1 < chars && i < count; ++i) {
        memcpy(&text[i], value->Data + i * sizeof(WCHAR), sizeof(WCHAR));
        if (!text[i])
            break;
    }
    text[i < chars ? i : chars - 1] = 0;
    ExFreePoolWithTag(value, VHW_TAG);
    return TRUE;
}

/* Returns the fallback when the key, the value or its type is wrong, so callers cannot tell these
   cases apart. The key is opened afresh on each call, which is what lets a test change the
   configuration between two requests. */
static ULONG NumberAt(VHW_PATH *path, const WCHAR *name, ULONG fallback)
{
    HANDLE key;
    ULONG number = fallback;
    if (NT_SUCCESS(OpenKeyPath(path, &key))) {
        if (!ReadNumber(key, name, &number))
            number = fallback;
        ZwClose(key);
    }
    return number;
}

/* Copies the "Reply" value of the key into the output; without a value the
 * device has nothing attached. `skip` bytes of the reply are left out and a
 * NUL is added when `terminate` is set. */
static NTSTATUS AnswerReply(VHW_PATH *path, ULONG skip, BOOLEAN terminate, UCHAR *out, ULONG outSize,
                            ULONG_PTR *information)
{
    HANDLE key;
    KEY_VALUE_PARTIAL_INFORMATION *value;
    NTSTATUS status;
    ULONG size;

    /* A missing key and an unreadable value both report a disconnected device. An empty value is
       different: it succeeds with 0 bytes, or with just the NUL when `terminate` is set. */
    if (!NT_SUCCESS(OpenKeyPath(path, &key)))
        return STATUS_DEVICE_NOT_CONNECTED;
    status = QueryValue(key, L"Reply", &value);
    ZwClose(key);
    if (!NT_SUCCESS(status))
        return STATUS_DEVICE_NOT_CONNECTED;
    /* A reply shorter than the skipped part yields an empty answer; the comparison keeps the
       unsigned subtraction from wrapping. */
    size = value->DataLength > skip ? value->DataLength - skip : 0;
    /* The reply is returned whole or not at all. A 10-byte reply with skip 2 and a NUL needs 8 + 1
       = 9 bytes of output; with 8 the request fails and nothing is copied. */
    if (size + (terminate ? 1 : 0) > outSize || (size && !out)) {
        ExFreePoolWithTag(value, VHW_TAG);
        return STATUS_BUFFER_TOO_SMALL;
    }
    if (size)
        memcpy(out, value->Data + skip, size);
    if (terminate)
        out[size++] = 0;
    ExFreePoolWithTag(value, VHW_TAG);
    *information = size;
    return STATUS_SUCCESS;
}

/* ---- Requests ------------------------------------------------------------------- */

static NTSTATUS Complete(PIRP irp, NTSTATUS status, ULONG_PTR information)
{
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = information;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

static UCHAR *OutputBuffer(PIRP irp, ULONG code)
{
    /* The low two bits of a control code select how its buffers are passed. Direct methods
       describe the output with an MDL that must be mapped first and may be absent or fail to map,
       giving NULL; AnswerReply refuses to copy data into a NULL buffer. */
    ULONG method = code & 3;
    if (method == METHOD_IN_DIRECT || method == METHOD_OUT_DIRECT)
        return irp->MdlAddress ? MmGetSystemAddressForMdlSafe(irp->MdlAddress, NormalPagePriority) : NULL;
    return irp->AssociatedIrp.SystemBuffer;
}

/* A hub name "KT204VHub<h>" written after `offset` bytes; the whole answer
 * would need *needed bytes. */
static ULONG PutHubName(UCHAR *out, ULONG outSize, ULONG offset, ULONG hub, ULONG *needed)
{
    VHW_PATH name;
    ULONG bytes, written;
    PathStart(&name);
    /* This must match the link LinkName creates for hubs, because the caller opens the hub by the
       name returned here. The device object itself has a different name. */
    PathText(&name, L"KT204VHub");
    PathNumber(&name, hub);
    /* Counts the terminating NUL. "KT204VHub3" has 10 characters, so it takes 22 bytes, and at
       offset 4 *needed becomes 26. */
    bytes = (name.length + 1) * sizeof(WCHAR);
    *needed = offset + bytes;
    written = outSize > offset ? outSize - offset : 0;
    if (written > bytes)
        written = bytes;
    /* Copies whole characters only: with outSize 9 and offset 4 there is room for 5 bytes, and 4
       are written. A short buffer gets a truncated name without a NUL, while *needed still carries
       the full size, so the caller can ask again with a larger buffer. */
    written &= ~1u;
    memcpy(out + offset, name.text, written);
    return offset + written;
}

static NTSTATUS ParallelControl(PIRP irp, ULONG code, ULONG outSize)
{
    VHW_PATH path;
    ULONG_PTR information = 0;
    NTSTATUS status;
    ConfigPath(&path, L"Parallel", 0, FALSE, NULL, 0);
    switch (code) {
    case VHW_PAR_QUERY_RAW_DEVICE_ID:
    case VHW_LPT_QUERY_ID_9X:
        status = AnswerReply(&path, 0, FALSE, OutputBuffer(irp, code), outSize, &information);
        break;
    case VHW_PAR_QUERY_DEVICE_ID:
        /* This request returns the ID without its two-byte length field but with a NUL. A stored
           reply of 10 bytes gives 9 here (8 of ID and the NUL) and 10 through the raw requests. */
        status = AnswerReply(&path, 2, TRUE, OutputBuffer(irp, code), outSize, &information);
        break;
    default:
        status = STATUS_INVALID_DEVICE_REQUEST;
    }
    return Complete(irp, status, information);
}

static NTSTATUS ControllerControl(VHW_DEVICE *device, PIRP irp, ULONG code, ULONG outSize)
{
    VHW_PATH path;
    UCHAR *out = irp->AssociatedIrp.SystemBuffer;
    ULONG hub, needed, written;
    if (code != VHW_USB_ROOT_HUB_NAME)
        return Complete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
    /* Room for ActualLength is the minimum, since PutHubName writes only after it and the field is
       filled in below. Exactly 4 bytes is a valid size probe: the length is returned and no part
       of the name. */
    if (!out || outSize < sizeof(ULONG))
        return Complete(irp, STATUS_BUFFER_TOO_SMALL, 0);
    ConfigPath(&path, L"Usb\\HCD", device->index, TRUE, NULL, 0);
    hub = NumberAt(&path, L"RootHub", VHW_HUB_COUNT);
    if (hub >= VHW_HUB_COUNT)
        return Complete(irp, STATUS_DEVICE_NOT_CONNECTED, 0);
    written = PutHubName(out, outSize, offsetof(VHW_ROOT_HUB_NAME, RootHubName), hub, &needed);
    ((VHW_ROOT_HUB_NAME *)out)->ActualLength = needed;
    return Complete(irp, STATUS_SUCCESS, written);
}

/* Answers for the hub itself first, then for one of its ports. Both port requests carry the port
   number at the start of the input and share the check of it. */
static NTSTATUS HubControl(VHW_DEVICE *device, PIRP irp, ULONG code, ULONG inSize, ULONG outSize)
{
    VHW_PATH path;
    UCHAR *buffer = irp->AssociatedIrp.SystemBuffer;
    ULONG ports, port, value, needed, written;

    ConfigPath(&path, L"Usb\\Hub", device->index, TRUE, NULL, 0);
    ports = NumberAt(&path, L"Ports", 0);
    if (code == VHW_USB_NODE_INFORMATION) {
        VHW_NODE_INFORMATION *info = (VHW_NODE_INFORMATION *)buffer;
        if (!buffer || outSize < sizeof(*info))
            return Complete(irp, STATUS_BUFFER_TOO_SMALL, 0);
        memset(info, 0, sizeof(*info));
        info->bDescriptorLength = 9;
        info->bDescriptorType = 0x29;
        info->bNumberOfPorts = (UCHAR)ports;
        info->HubIsBusPowered = TRUE;
        return Complete(irp, STATUS_SUCCESS, sizeof(*info));
    }
    if (code != VHW_USB_NODE_CONNECTION_INFORMATION && code != VHW_USB_NODE_CONNECTION_NAME)
        return Complete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
    if (!buffer || inSize < sizeof(ULONG))
        return Complete(irp, STATUS_INVALID_PARAMETER, 0);
    /* Buffered requests use one system buffer for input and output. The port number must be copied
       out before the answer is cleared and written over it. */
    memcpy(&port, buffer, sizeof(ULONG));
    /* Ports count from 1. When "Ports" is missing the count is 0, so every port is refused. */
    if (port == 0 || port > ports)
        return Complete(irp, STATUS_INVALID_PARAMETER, 0);
    ConfigPath(&path, L"Usb\\Hub", device->index, TRUE, L"Port", port);

    if (code == VHW_USB_NODE_CONNECTION_INFORMATION) {
        VHW_CONNECTION_INFORMATION *info = (VHW_CONNECTION_INFORMATION *)buffer;
        if (outSize < sizeof(*info))
            return Complete(irp, STATUS_BUFFER_TOO_SMALL, 0);
        memset(info, 0, sizeof(*info));
        info->ConnectionIndex = port;
        /* A port without a key reads as status 0 and is still a successful answer: nothing is
           connected, and the descriptor fields stay zero. */
        info->ConnectionStatus = NumberAt(&path, L"Status", 0);
        if (info->ConnectionStatus) {
            info->bLength = 18;
            info->bDescriptorType = 1;
            info->bcdUSB = 0x0110;
            info->idVendor = (USHORT)NumberAt(&path, L"Vendor", 0);
            info->idProduct = (USHORT)NumberAt(&path, L"Product", 0);
            info->bNumConfigurations = 1;
            info->CurrentConfigurationValue = 1;
            /* Gives different addresses across hubs as long as a hub has at most 16 ports: hub 2,
               port 3 becomes 2 * 16 + 3 = 35. */
            info->DeviceAddress = (USHORT)(device->index * 16 + port);
        }
        /* Either value sets the flag, whatever the status is. With "IsHub" alone the flag is set
           but the name request below finds no "ChildHub" and fails, which is how a hub with an
           unreadable name is produced. */
        info->DeviceIsHub = NumberAt(&path, L"ChildHub", VHW_HUB_COUNT) < VHW_HUB_COUNT ||
                            NumberAt(&path, L"IsHub", 0) != 0;
        return Complete(irp, STATUS_SUCCESS, sizeof(*info));
    }

    value = NumberAt(&path, L"ChildHub", VHW_HUB_COUNT);
    if (value >= VHW_HUB_COUNT)
        return Complete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
    /* Both leading ULONGs, 8 bytes in all, must fit before anything is written. A buffer of just
       that size learns the needed length, as with the root hub name. */
    if (outSize < offsetof(VHW_CONNECTION_NAME, NodeName))
        return Complete(irp, STATUS_BUFFER_TOO_SMALL, 0);
    written = PutHubName(buffer, outSize, offsetof(VHW_CONNECTION_NAME, NodeName), value, &needed);
    ((VHW_CONNECTION_NAME *)buffer)->ConnectionIndex = port;
    ((VHW_CONNECTION_NAME *)buffer)->ActualLength = needed;
    return Complete(irp, STATUS_SUCCESS, written);
}

static NTSTATUS PrinterControl(VHW_DEVICE *device, PIRP irp, ULONG code, ULONG outSize)
{
    VHW_PATH path;
    ULONG_PTR information = 0;
    NTSTATUS status;
    /* A printer answers only the code of its own interface row; the codes of the other rows are
       refused like unknown ones. */
    if (code != kInterfaceCodes[device->interfaceRow])
        return Complete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
    /* The reply is looked up by index at each request, so it can change while the driver runs. The
       IDs and the row are the copies MakePrinter took at start. */
    ConfigPath(&path, L"UsbPrinters\\", device->index, TRUE, NULL, 0);
    status = AnswerReply(&path, 0, FALSE, OutputBuffer(irp, code), outSize, &information);
    return Complete(irp, status, information);
}

/* All controller and hub devices exist from driver start, so the key check here is what makes an
   unconfigured one look absent. The parallel port and the printers open even with nothing
   attached; that shows only when their ID is requested. */
static NTSTATUS NTAPI DispatchCreate(PDEVICE_OBJECT object, PIRP irp)
{
    VHW_DEVICE *device = object->DeviceExtension;
    VHW_PATH path;
    if (device->role == ROLE_HCD) {
        ConfigPath(&path, L"Usb\\HCD", device->index, TRUE, NULL, 0);
        if (!KeyExists(&path))
            return Complete(irp, STATUS_NO_SUCH_DEVICE, 0);
    } else if (device->role == ROLE_HUB) {
        ConfigPath(&path, L"Usb\\Hub", device->index, TRUE, NULL, 0);
        if (!KeyExists(&path))
            return Complete(irp, STATUS_NO_SUCH_DEVICE, 0);
    }
    return Complete(irp, STATUS_SUCCESS, 0);
}

/* Serves both cleanup and close. Opening keeps no state per handle, so there is nothing to
   release. */
static NTSTATUS NTAPI DispatchClose(PDEVICE_OBJECT object, PIRP irp)
{
    UNREFERENCED_PARAMETER(object);
    return Complete(irp, STATUS_SUCCESS, 0);
}

static NTSTATUS NTAPI DispatchControl(PDEVICE_OBJECT object, PIRP irp)
{
    VHW_DEVICE *device = object->DeviceExtension;
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    ULONG code = stack->Parameters.DeviceIoControl.IoControlCode;
    ULONG inSize = stack->Parameters.DeviceIoControl.InputBufferLength;
    ULONG outSize = stack->Parameters.DeviceIoControl.OutputBufferLength;
    /* The role is examined before the code because the same number, 0x220408, asks a controller
       for its root hub name and a hub for its node information. */
    switch (device->role) {
    case ROLE_PARALLEL:
        return ParallelControl(irp, code, outSize);
    case ROLE_HCD:
        return ControllerControl(device, irp, code, outSize);
    case ROLE_HUB:
        return HubControl(device, irp, code, inSize, outSize);
    case ROLE_PRINTER:
        return PrinterControl(device, irp, code, outSize);
    default:
        return Complete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
    }
}

/* Wine asks a device for its IDs before it registers one of its interfaces. */
static NTSTATUS NTAPI DispatchPnp(PDEVICE_OBJECT object, PIRP irp)
{
    VHW_DEVICE *device = object->DeviceExtension;
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    const WCHAR *id = NULL;
    WCHAR *copy;
    SIZE_T bytes;

    if (device->role == ROLE_PRINTER && stack->MinorFunction == IRP_MN_QUERY_ID) {
        if (stack->Parameters.QueryId.IdType == BusQueryDeviceID)
            id = device->hardwareId;
        else if (stack->Parameters.QueryId.IdType == BusQueryInstanceID)
            id = device->instanceId;
    }
    /* Requests not handled here are completed with the status and information they arrived with,
       the PnP convention for leaving a request unanswered. Other ID types take this path too. */
    if (!id)
        return Complete(irp, irp->IoStatus.Status, irp->IoStatus.Information);
    bytes = (wcslen(id) + 1) * sizeof(WCHAR);
    /* The receiver of a QUERY_ID answer frees the string, so it must be a separate pool block and
       not a pointer into the device extension. */
    copy = ExAllocatePoolWithTag(PagedPool, bytes, VHW_TAG);
    if (!copy)
        return Complete(irp, STATUS_INSUFFICIENT_RESOURCES, 0);
    memcpy(copy, id, bytes);
    return Complete(irp, STATUS_SUCCESS, (ULONG_PTR)copy);
}

static NTSTATUS NTAPI DispatchOther(PDEVICE_OBJECT object, PIRP irp)
{
    UNREFERENCED_PARAMETER(object);
    return Complete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
}

/* ---- Devices ------------------------------------------------------------------------ */

static NTSTATUS MakeDevice(PDRIVER_OBJECT driver, ULONG role, ULONG index, const WCHAR *deviceName,
                           BOOLEAN numbered, DEVICE_TYPE type, PDEVICE_OBJECT *made)
{
    VHW_PATH path;
    UNICODE_STRING name;
    PDEVICE_OBJECT object;
    VHW_DEVICE *device;
    NTSTATUS status;

    PathStart(&path);
    PathText(&path, deviceName);
    if (numbered)
        PathNumber(&path, index);
    PathUnicode(&path, &name);
    /* The device extension is allocated with the device object and released with it by
       IoDeleteDevice. */
    status = IoCreateDevice(driver, sizeof(VHW_DEVICE), &name, type, 0, FALSE, &object);
    if (!NT_SUCCESS(status))
        return status;
    device = object->DeviceExtension;
    memset(device, 0, sizeof(*device));
    device->role = role;
    device->index = index;
    object->Flags |= DO_BUFFERED_IO;
    object->Flags &= ~DO_DEVICE_INITIALIZING;
    if (made)
        *made = object;
    return STATUS_SUCCESS;
}

static void LinkName(ULONG role, ULONG index, VHW_PATH *link)
{
    PathStart(link);
    PathText(link, L"\\DosDevices\\");
    switch (role) {
    case ROLE_CONTROL: PathText(link, L"KT204Vhw"); break;
    case ROLE_PARALLEL: PathText(link, L"LPT1"); break;
    case ROLE_HCD: PathText(link, L"HCD"); PathNumber(link, index); break;
    case ROLE_HUB: PathText(link, L"KT204VHub"); PathNumber(link, index); break;
    /* Printers have no link. The emptied path, with length 0, tells Unload that there is nothing
       to delete. */
    default: PathStart(link); break;
    }
}

static NTSTATUS MakeLinkedDevice(PDRIVER_OBJECT driver, ULONG role, ULONG index, const WCHAR *deviceName,
                                 BOOLEAN numbered, DEVICE_TYPE type)
{
    VHW_PATH path, link;
    UNICODE_STRING name, linkName;
    PDEVICE_OBJECT object;
    NTSTATUS status = MakeDevice(driver, role, index, deviceName, numbered, type, &object);
    if (!NT_SUCCESS(status))
        return status;
    PathStart(&path);
    PathText(&path, deviceName);
    if (numbered)
        PathNumber(&path, index);
    PathUnicode(&path, &name);
    /* Creation and Unload both take the link name from LinkName, so the name removed is the one
       that was made. */
    LinkName(role, index, &link);
    PathUnicode(&link, &linkName);
    return IoCreateSymbolicLink(&linkName, &name);
}

/* "Port Number" in the interface's "#\Device Parameters" key, where the USB
 * printer class driver keeps it. */
static void WritePortNumber(VHW_DEVICE *device, ULONG number)
{
    VHW_PATH path;
    UNICODE_STRING name, valueName;
    OBJECT_ATTRIBUTES attributes;
    const WCHAR *link = device->interfaceLink.Buffer;
    ULONG chars = device->interfaceLink.Length / sizeof(WCHAR);
    HANDLE key;

    if (!link || chars < 4 + 38)
        return;
    PathStart(&path);
    PathText(&path, L"\\Registry\\Machine\\System\\CurrentControlSet\\Control\\DeviceClasses\\");
    PathAdd(&path, link + chars - 38, 38);
    PathText(&path, L"\\##?#");
    PathAdd(&path, link + 4, chars - 4);
    PathText(&path, L"\\#\\Device Parameters");
    PathUnicode(&path, &name);
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, NULL, NULL);
    /* ZwCreateKey creates only the last key of a path, so the interface must be registered before
       this runs. The key is volatile and is not saved with the registry; a failure leaves the port
       number out but keeps the printer. */
    if (!NT_SUCCESS(ZwCreateKey(&key, KEY_ALL_ACCESS, &attributes, 0, NULL, REG_OPTION_VOLATILE, NULL)))
        return;
    RtlInitUnicodeString(&valueName, L"Port Number");
    ZwSetValueKey(key, &valueName, 0, REG_DWORD, &number, sizeof(number));
    ZwClose(key);
}

static void MakePrinter(PDRIVER_OBJECT driver, ULONG index)
{
    VHW_PATH path;
    HANDLE key;
    PDEVICE_OBJECT object;
    VHW_DEVICE *device;
    ULONG row = 0, portNumber = 0;
    BOOLEAN hasPort;

    ConfigPath(&path, L"UsbPrinters\\", index, TRUE, NULL, 0);
    /* Indexes without a key get no device, so gaps in the numbering are allowed. */
    if (!NT_SUCCESS(OpenKeyPath(&path, &key)))
        return;
    if (!NT_SUCCESS(MakeDevice(driver, ROLE_PRINTER, index, L"\\Device\\KT204VhwPrinter", TRUE,
                               FILE_DEVICE_UNKNOWN, &object))) {
        ZwClose(key);
        return;
    }
    device = object->DeviceExtension;
    ReadNumber(key, L"Interface", &row);
    /* An unknown row falls back to 0, which keeps the later lookups in both interface tables
       within bounds. */
    device->interfaceRow = row < 3 ? row : 0;
    if (!ReadText(key, L"HardwareId", device->hardwareId, VHW_ID_CHARS))
        memcpy(device->hardwareId, L"USB\\VID_04E8&PID_0000", sizeof(L"USB\\VID_04E8&PID_0000"));
    if (!ReadText(key, L"InstanceId", device->instanceId, VHW_ID_CHARS)) {
        PathStart(&path);
        PathText(&path, L"KT204VHW");
        PathNumber(&path, index);
        memcpy(device->instanceId, path.text, (path.length + 1) * sizeof(WCHAR));
    }
    /* Presence is remembered apart from the number, so a configured 0 is written while a missing
       value leaves "Port Number" unset. */
    hasPort = ReadNumber(key, L"PortNumber", &portNumber);
    ZwClose(key);

    /* This flag and both IDs must be in place before the registration below, because Wine asks for
       the IDs through DispatchPnp during it. */
    object->Flags |= DO_BUS_ENUMERATED_DEVICE;
    if (!NT_SUCCESS(IoRegisterDeviceInterface(object, &kInterfaceClasses[device->interfaceRow], NULL,
                                              &device->interfaceLink)))
        return;
    /* A registered interface is not listed for programs until it is enabled. The result is
       recorded so that Unload disables only what was enabled. */
    if (NT_SUCCESS(IoSetDeviceInterfaceState(&device->interfaceLink, TRUE)))
        device->interfaceEnabled = TRUE;
    if (hasPort)
        WritePortNumber(device, portNumber);
}

static VOID NTAPI Unload(PDRIVER_OBJECT driver)
{
    /* IoDeleteDevice unlinks the object from the driver's list, so the loop takes the head again
       each time until the list is empty. Everything needed from the extension must be used before
       that call, as it is freed with the device. */
    while (driver->DeviceObject) {
        PDEVICE_OBJECT object = driver->DeviceObject;
        VHW_DEVICE *device = object->DeviceExtension;
        VHW_PATH link;
        UNICODE_STRING linkName;
        if (device->interfaceEnabled)
            IoSetDeviceInterfaceState(&device->interfaceLink, FALSE);
        if (device->interfaceLink.Buffer)
            RtlFreeUnicodeString(&device->interfaceLink);
        LinkName(device->role, device->index, &link);
        if (link.length) {
            PathUnicode(&link, &linkName);
            IoDeleteSymbolicLink(&linkName);
        }
        IoDeleteDevice(object);
    }
}

NTSTATUS NTAPI DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath)
{
    ULONG i;
    UNREFERENCED_PARAMETER(registryPath);
    /* The table has IRP_MJ_MAXIMUM_FUNCTION + 1 entries, hence the inclusive bound. Filling it
       first gives every request type a handler, and the supported ones are then replaced. */
    for (i = 0; i <= IRP_MJ_MAXIMUM_FUNCTION; ++i)
        driver->MajorFunction[i] = DispatchOther;
    driver->MajorFunction[IRP_MJ_CREATE] = DispatchCreate;
    driver->MajorFunction[IRP_MJ_CLEANUP] = DispatchClose;
    driver->MajorFunction[IRP_MJ_CLOSE] = DispatchClose;
    driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = DispatchControl;
    driver->MajorFunction[IRP_MJ_PNP] = DispatchPnp;
    driver->DriverUnload = Unload;

    /* The results of this and the following calls are not checked: a device that cannot be created
       is left out and the rest are still set up. Only the control device decides what DriverEntry
       returns. */
    MakeLinkedDevice(driver, ROLE_PARALLEL, 0, L"\\Device\\Parallel0", FALSE, FILE_DEVICE_PARALLEL_PORT);
    for (i = 0; i < VHW_HCD_COUNT; ++i)
        MakeLinkedDevice(driver, ROLE_HCD, i, L"\\Device\\KT204VhwHcd", TRUE, FILE_DEVICE_CONTROLLER);
    for (i = 0; i < VHW_HUB_COUNT; ++i)
        MakeLinkedDevice(driver, ROLE_HUB, i, L"\\Device\\KT204VhwHub", TRUE, FILE_DEVICE_BUS_EXTENDER);
    for (i = 0; i < VHW_PRINTER_COUNT; ++i)
        MakePrinter(driver, i);
    /* Last, so that a loader that sees it can rely on everything above. */
    return MakeLinkedDevice(driver, ROLE_CONTROL, 0, L"\\Device\\KT204Vhw", FALSE, FILE_DEVICE_UNKNOWN);
}
