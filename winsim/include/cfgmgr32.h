// The configuration manager (cfgmgr32) of winsim: device nodes, their parents
// and their hardware registry keys. Results are CONFIGRET codes.
#pragma once

#include <windows.h>
#include <winreg.h>

typedef DWORD CONFIGRET;
typedef DWORD DEVINST;
typedef DEVINST DEVNODE;
typedef DEVINST* PDEVINST;
typedef DEVNODE* PDEVNODE;
typedef WCHAR* DEVINSTID_W;
typedef ULONG REGDISPOSITION;

#define CR_SUCCESS 0x00000000u
#define CR_OUT_OF_MEMORY 0x00000002u
#define CR_INVALID_POINTER 0x00000003u
#define CR_INVALID_FLAG 0x00000004u
#define CR_INVALID_DEVNODE 0x00000005u
#define CR_INVALID_DEVINST CR_INVALID_DEVNODE
#define CR_NO_SUCH_DEVNODE 0x0000000Du
#define CR_NO_SUCH_DEVINST CR_NO_SUCH_DEVNODE
#define CR_FAILURE 0x00000013u
#define CR_REGISTRY_ERROR 0x0000001Du
#define CR_INVALID_DEVICE_ID 0x0000001Eu
#define CR_INVALID_DATA 0x0000001Fu
#define CR_NO_SUCH_VALUE 0x00000025u
#define CR_NO_SUCH_REGISTRY_KEY 0x0000002Eu
#define CR_ACCESS_DENIED 0x00000033u
#define CR_CALL_NOT_IMPLEMENTED 0x00000034u

#define CM_LOCATE_DEVNODE_NORMAL 0x00000000u
#define CM_LOCATE_DEVNODE_PHANTOM 0x00000001u
#define CM_LOCATE_DEVNODE_CANCELREMOVE 0x00000002u
#define CM_LOCATE_DEVNODE_NOVALIDATION 0x00000004u
#define CM_LOCATE_DEVNODE_BITS 0x00000007u

#define CM_REGISTRY_HARDWARE 0x00000000u
#define CM_REGISTRY_SOFTWARE 0x00000001u
#define CM_REGISTRY_USER 0x00000100u
#define CM_REGISTRY_CONFIG 0x00000200u

#define RegDisposition_OpenAlways 0x00000000u
#define RegDisposition_OpenExisting 0x00000001u

extern "C" {
// A null or empty id locates the root of the tree.
CONFIGRET WINAPI CM_Locate_DevNodeW(PDEVINST pdnDevInst, DEVINSTID_W pDeviceID, ULONG ulFlags);
CONFIGRET WINAPI CM_Get_Parent(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags);
// The hardware key only (CM_REGISTRY_HARDWARE), current profile (0):
// HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Enum\<instance id>\Device Parameters.
CONFIGRET WINAPI CM_Open_DevNode_Key(DEVINST dnDevNode, REGSAM samDesired, ULONG ulHardwareProfile,
                                     REGDISPOSITION Disposition, PHKEY phkDevice, ULONG ulFlags);
}
