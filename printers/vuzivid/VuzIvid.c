/*
 * VuzIvid: the parallel-port driver of the main program. It reads the IEEE
 * 1284 device ID of the printer on the first parallel port (LPT1, the device
 * \Device\Parallel0 of the system's parallel port driver) and hands it to the
 * program.
 *
 * Device \Device\VuziVid1, link \DosDevices\VuziVid1 (opened as \\.\VuziVid1).
 * I/O control 0x16000C (no input): the raw ID as the port gives it, a
 * two-byte length field, the ID and a NUL; the number of bytes written is the
 * request's information.
 */
#include <ntddk.h>

#define VUZIVID_QUERY_ID 0x16000C
/* IOCTL_PAR_QUERY_RAW_DEVICE_ID of the parallel port class driver. */
#define VUZIVID_PAR_QUERY_RAW_ID CTL_CODE(FILE_DEVICE_PARALLEL_PORT, 12, METHOD_BUFFERED, FILE_ANY_ACCESS)

static const WCHAR kDeviceName[] = L"\\Device\\VuziVid1";
static const WCHAR kLinkName[] = L"\\DosDevices\\VuziVid1";
static const WCHAR kPortName[] = L"\\Device\\Parallel0";

static NTSTATUS QueryFirstParallelPort(void *buffer, ULONG size, ULONG_PTR *returned)
{
    UNICODE_STRING name;
    OBJECT_ATTRIBUTES attributes;
    IO_STATUS_BLOCK io;
    HANDLE port;
    NTSTATUS status;

    *returned = 0;
    RtlInitUnicodeString(&name, kPortName);
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, NULL, NULL);
    status = ZwCreateFile(&port, GENERIC_READ | SYNCHRONIZE, &attributes, &io, NULL, 0,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OPEN,
                          FILE_SYNCHRONOUS_IO_NONALERT | FILE_NON_DIRECTORY_FILE, NULL, 0);
    if (!NT_SUCCESS(status))
        return status;
    status = ZwDeviceIoControlFile(port, NULL, NULL, NULL, &io, VUZIVID_PAR_QUERY_RAW_ID, NULL, 0,
                                   buffer, size);
    if (NT_SUCCESS(status))
        *returned = io.Information;
    ZwClose(port);
    return status;
}

static NTSTATUS Complete(PIRP irp, NTSTATUS status, ULONG_PTR information)
{
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = information;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

static NTSTATUS NTAPI DispatchOpenClose(PDEVICE_OBJECT device, PIRP irp)
{
    UNREFERENCED_PARAMETER(device);
    return Complete(irp, STATUS_SUCCESS, 0);
}

static NTSTATUS NTAPI DispatchControl(PDEVICE_OBJECT device, PIRP irp)
{
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    ULONG_PTR returned = 0;
    NTSTATUS status;

    UNREFERENCED_PARAMETER(device);
    if (stack->Parameters.DeviceIoControl.IoControlCode != VUZIVID_QUERY_ID)
        return Complete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
    if (!irp->AssociatedIrp.SystemBuffer || stack->Parameters.DeviceIoControl.OutputBufferLength < 2)
        return Complete(irp, STATUS_BUFFER_TOO_SMALL, 0);
    status = QueryFirstParallelPort(irp->AssociatedIrp.SystemBuffer,
                                    stack->Parameters.DeviceIoControl.OutputBufferLength, &returned);
    return Complete(irp, status, NT_SUCCESS(status) ? returned : 0);
}

static NTSTATUS NTAPI DispatchOther(PDEVICE_OBJECT device, PIRP irp)
{
    UNREFERENCED_PARAMETER(device);
    return Complete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
}

static VOID NTAPI Unload(PDRIVER_OBJECT driver)
{
    UNICODE_STRING link;
    RtlInitUnicodeString(&link, kLinkName);
    IoDeleteSymbolicLink(&link);
    if (driver->DeviceObject)
        IoDeleteDevice(driver->DeviceObject);
}

NTSTATUS NTAPI DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath)
{
    UNICODE_STRING name, link;
    PDEVICE_OBJECT device;
    NTSTATUS status;
    int i;

    UNREFERENCED_PARAMETER(registryPath);
    for (i = 0; i <= IRP_MJ_MAXIMUM_FUNCTION; ++i)
        driver->MajorFunction[i] = DispatchOther;
    driver->MajorFunction[IRP_MJ_CREATE] = DispatchOpenClose;
    driver->MajorFunction[IRP_MJ_CLEANUP] = DispatchOpenClose;
    driver->MajorFunction[IRP_MJ_CLOSE] = DispatchOpenClose;
    driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = DispatchControl;
    driver->DriverUnload = Unload;

    RtlInitUnicodeString(&name, kDeviceName);
    status = IoCreateDevice(driver, 0, &name, FILE_DEVICE_UNKNOWN, 0, FALSE, &device);
    if (!NT_SUCCESS(status))
        return status;
    RtlInitUnicodeString(&link, kLinkName);
    status = IoCreateSymbolicLink(&link, &name);
    if (!NT_SUCCESS(status)) {
        IoDeleteDevice(device);
        return status;
    }
    device->Flags |= DO_BUFFERED_IO;
    device->Flags &= ~DO_DEVICE_INITIALIZING;
    return STATUS_SUCCESS;
}
