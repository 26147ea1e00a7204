# The Windows Storage, CIM and Defender cmdlets that the program's scripts call, for a real
# PowerShell on a machine without Windows. They answer from the machine description named by
# $env:ZELM_MACHINE (JSON: disks, partitions, volumes, logical_disks, defender, failures) and
# append every change they are asked to make to $env:ZELM_STANDIN_LOG, one JSON object a
# line, applying it to the description so that the next request sees it.
#
# Objects carry the properties of the real ones, with the types the real ones have: numbers
# as UInt32/UInt64, enum-valued properties as enums (text only where a script turns them into
# text), [char]0 for a partition without a letter, $null where Windows has no value. Errors
# are written as the real cmdlets write them, so -ErrorAction and $ErrorActionPreference
# decide, as on Windows, whether they stop the script.

Set-StrictMode -Version 2

enum BusType {
    Unknown = 0; SCSI = 1; ATAPI = 2; ATA = 3; IEEE1394 = 4; SSA = 5; FibreChannel = 6; USB = 7
    RAID = 8; iSCSI = 9; SAS = 10; SATA = 11; SD = 12; MMC = 13; Virtual = 14
    FileBackedVirtual = 15; StorageSpaces = 16; NVMe = 17
}
enum HealthStatus { Healthy = 0; Warning = 1; Unhealthy = 2; Unknown = 5 }
enum OperationalStatus { Unknown = 0; Online = 1; NotReady = 2; NoMedia = 3; Offline = 4; Failed = 5; Missing = 6 }
enum PartitionStyle { RAW = 0; MBR = 1; GPT = 2 }
enum DriveType { Unknown = 0; InvalidRootPath = 1; Removable = 2; Fixed = 3; Remote = 4; CDROM = 5; RAMDisk = 6 }
enum MediaType { Unspecified = 0; HDD = 3; SSD = 4; SCM = 5 }

# --- The machine description ---------------------------------------------------------------

function Read-Machine {
    if (-not $env:ZELM_MACHINE) { throw 'The stand-in cmdlets need ZELM_MACHINE (a machine description).' }
    $machine = Get-Content -LiteralPath $env:ZELM_MACHINE -Raw -Encoding utf8 | ConvertFrom-Json
    foreach ($list in 'disks', 'partitions', 'volumes') {
        if (-not ($machine.PSObject.Properties.Name -contains $list)) {
            $machine | Add-Member -NotePropertyName $list -NotePropertyValue @()
        }
    }
    $machine
}

function Save-Machine($machine) {
    $machine | ConvertTo-Json -Depth 10 | Set-Content -LiteralPath $env:ZELM_MACHINE -Encoding utf8
}

function Write-Change([System.Collections.Specialized.OrderedDictionary]$change) {
    if ($env:ZELM_STANDIN_LOG) {
        $line = [pscustomobject]$change | ConvertTo-Json -Compress -Depth 5
        Add-Content -LiteralPath $env:ZELM_STANDIN_LOG -Value $line -Encoding utf8
    }
}

# A field of a description entry, or $default when it is missing.
function Get-Field($entry, [string]$name, $default = $null) {
    if ($null -ne $entry -and $entry.PSObject.Properties.Name -contains $name) { return $entry.$name }
    $default
}

function As-UInt64($value) { if ($null -eq $value) { $null } else { [uint64]$value } }
function As-UInt32($value) { if ($null -eq $value) { $null } else { [uint32]$value } }

# --- Errors as the cmdlets write them -------------------------------------------------------

# The Storage and Defender cmdlets are CDXML over CIM: their error records carry a
# CimException, a CategoryInfo category and a FullyQualifiedErrorId of a code and the cmdlet
# (PowerShell appends ",<cmdlet>" to the id written here). The codes, from the published
# records and the class references:
#   "MI RESULT 2,Set-Disk" (PermissionDenied): MI_RESULT_ACCESS_DENIED, the CIM layer's
#     refusal when the caller lacks administrator rights, "Access to a CIM resource was not
#     available to the client.";
#   "StorageWMI <n>,<cmdlet>": the Storage provider's method results, listed on the
#     MSFT_Disk.SetAttributes and MSFT_Partition.AddAccessPath pages of the Windows Storage
#     Management API reference (1 not supported, 4 failed, 6 in use, 40001 access denied,
#     42002 access path already in use), e.g. "StorageWMI 1,Set-Disk" (InvalidOperation) in a
#     published Set-Disk transcript;
#   "HRESULT 0x800106ba,<cmdlet>" (NotSpecified, "Operation failed with the following error:
#     0x800106ba"): Defender's service not running, as published transcripts of the
#     Defender cmdlets show it, in English and localized (the message is translated, the id
#     and the code are not).
# With ZELM_STANDIN_LANGUAGE=ar every message is given in Arabic, as an Arabic Windows gives
# it; those Arabic wordings are written for the test, not taken from Windows.
function Write-StandInError($cmdlet, [string]$message, [string]$id, [System.Management.Automation.ErrorCategory]$category, $target, [string]$arabic) {
    if ($env:ZELM_STANDIN_LANGUAGE -eq 'ar' -and $arabic) { $message = $arabic }
    $exception = [Microsoft.Management.Infrastructure.CimException]::new($message)
    $record = [System.Management.Automation.ErrorRecord]::new($exception, $id, $category, $target)
    $cmdlet.WriteError($record)
}

function Write-NotFound($cmdlet, [string]$class, [string]$property, $value) {
    Write-StandInError $cmdlet "No $class objects found with property '$property' equal to '$value'.  Verify the value of the property and retry." `
        "CmdletizationQuery_NotFound_$property" ObjectNotFound $value `
        "لم يتم العثور على كائنات $class لها الخاصية '$property' مساوية لـ '$value'. تحقق من قيمة الخاصية وأعد المحاولة."
}

# A failure the description asks a cmdlet for; true when one was written. The entry gives the
# record: {"Set-Disk": {"id": "MI RESULT 2", "category": "PermissionDenied", "message": ...,
# "message_ar": ...}} (a bare text is a record of id StandInFailure, InvalidOperation).
function Write-ConfiguredFailure($cmdlet, $machine, [string]$name) {
    $failures = Get-Field $machine 'failures'
    $entry = Get-Field $failures $name
    if ($null -eq $entry) { return $false }
    if ($entry -is [string]) {
        Write-StandInError $cmdlet $entry 'StandInFailure' InvalidOperation $name
        return $true
    }
    Write-StandInError $cmdlet ([string](Get-Field $entry 'message')) ([string](Get-Field $entry 'id' 'StandInFailure')) `
        ([System.Management.Automation.ErrorCategory](Get-Field $entry 'category' 'InvalidOperation')) $name ([string](Get-Field $entry 'message_ar'))
    $true
}

# --- Objects as the cmdlets give them -------------------------------------------------------

function New-CimObject([string]$class, [System.Collections.Specialized.OrderedDictionary]$properties) {
    $object = [pscustomobject]$properties
    $object.PSObject.TypeNames.Insert(0, "Microsoft.Management.Infrastructure.CimInstance#$class")
    $object
}

function New-Disk($machine, $d) {
    $number = [uint32]$d.Number
    $offline = [bool](Get-Field $d 'IsOffline' $false)
    $parts = @($machine.partitions | Where-Object { [uint32]$_.DiskNumber -eq $number })
    $status = Get-Field $d 'OperationalStatus' $(if ($offline) { 'Offline' } else { 'Online' })
    New-CimObject 'ROOT/Microsoft/Windows/Storage/MSFT_Disk' ([ordered]@{
        Number             = $number
        FriendlyName       = Get-Field $d 'FriendlyName'
        SerialNumber       = Get-Field $d 'SerialNumber'
        Manufacturer       = Get-Field $d 'Manufacturer'
        Model              = Get-Field $d 'Model' (Get-Field $d 'FriendlyName')
        BusType            = [BusType](Get-Field $d 'BusType' 'Unknown')
        IsBoot             = [bool](Get-Field $d 'IsBoot' $false)
        IsSystem           = [bool](Get-Field $d 'IsSystem' $false)
        BootFromDisk       = [bool](Get-Field $d 'IsBoot' $false)
        IsOffline          = $offline
        OfflineReason      = $(if ($offline) { [uint16](Get-Field $d 'OfflineReason' 1) } else { $null })
        IsReadOnly         = [bool](Get-Field $d 'IsReadOnly' $false)
        IsClustered        = $false
        PartitionStyle     = [PartitionStyle](Get-Field $d 'PartitionStyle' 'RAW')
        HealthStatus       = [HealthStatus](Get-Field $d 'HealthStatus' 'Healthy')
        OperationalStatus  = [OperationalStatus]$status
        Size               = As-UInt64 (Get-Field $d 'Size' 0)
        AllocatedSize      = As-UInt64 (Get-Field $d 'AllocatedSize' 0)
        LogicalSectorSize  = As-UInt32 (Get-Field $d 'LogicalSectorSize' 512)
        PhysicalSectorSize = As-UInt32 (Get-Field $d 'PhysicalSectorSize' 512)
        NumberOfPartitions = [uint32]$parts.Count
        Location           = Get-Field $d 'Location'
        Path               = "\\?\usbstor#disk&ven_standin#$number#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}"
        UniqueId           = Get-Field $d 'UniqueId' ("STANDIN-DISK-$number")
    })
}

function Get-LetterChar($value) {
    $text = [string]$value
    if ($text.Length -eq 1) { [char]$text } else { [char]0 }
}

function New-Partition($p) {
    $letter = Get-LetterChar (Get-Field $p 'DriveLetter')
    New-CimObject 'ROOT/Microsoft/Windows/Storage/MSFT_Partition' ([ordered]@{
        DiskNumber        = [uint32]$p.DiskNumber
        PartitionNumber   = [uint32](Get-Field $p 'PartitionNumber' 1)
        DriveLetter       = $letter
        Offset            = As-UInt64 (Get-Field $p 'Offset' 1048576)
        Size              = As-UInt64 (Get-Field $p 'Size' 0)
        Type              = Get-Field $p 'Type' 'IFS'
        GptType           = Get-Field $p 'GptType'
        MbrType           = Get-Field $p 'MbrType'
        IsActive          = [bool](Get-Field $p 'IsActive' $false)
        IsBoot            = [bool](Get-Field $p 'IsBoot' $false)
        IsSystem          = [bool](Get-Field $p 'IsSystem' $false)
        IsHidden          = [bool](Get-Field $p 'IsHidden' $false)
        IsReadOnly        = [bool](Get-Field $p 'IsReadOnly' $false)
        IsOffline         = [bool](Get-Field $p 'IsOffline' $false)
        AccessPaths       = [string[]]@($(if ($letter -ne [char]0) { "${letter}:\" }))
        OperationalStatus = 'Online'
    })
}

function New-Volume($v) {
    $letter = [string](Get-Field $v 'DriveLetter')
    New-CimObject 'ROOT/Microsoft/Windows/Storage/MSFT_Volume' ([ordered]@{
        DriveLetter       = $(if ($letter.Length -eq 1) { [char]$letter } else { $null })
        FileSystemLabel   = Get-Field $v 'FileSystemLabel' ''
        FileSystem        = Get-Field $v 'FileSystem' ''
        DriveType         = [DriveType](Get-Field $v 'DriveType' 'Fixed')
        HealthStatus      = [HealthStatus](Get-Field $v 'HealthStatus' 'Healthy')
        OperationalStatus = [OperationalStatus](Get-Field $v 'OperationalStatus' 'Online')
        Size              = As-UInt64 (Get-Field $v 'Size' 0)
        SizeRemaining     = As-UInt64 (Get-Field $v 'SizeRemaining' 0)
        AllocationUnitSize = As-UInt32 (Get-Field $v 'AllocationUnitSize' 4096)
        UniqueId          = "\\?\Volume{standin-$letter}\"
        Path              = "\\?\Volume{standin-$letter}\"
    })
}

# Win32_LogicalDisk: the entries of "logical_disks", and for every lettered volume not listed
# there one derived from it (DriveType 2 for a removable volume, 3 otherwise).
function Get-LogicalDiskEntries($machine) {
    $explicit = @(Get-Field $machine 'logical_disks' @())
    $entries = [System.Collections.Generic.List[object]]::new()
    foreach ($e in $explicit) { $entries.Add($e) }
    foreach ($v in $machine.volumes) {
        $letter = [string](Get-Field $v 'DriveLetter')
        if ($letter.Length -ne 1) { continue }
        $id = $letter.ToUpperInvariant() + ':'
        if (@($explicit | Where-Object { $_.DeviceID -eq $id }).Count -gt 0) { continue }
        $fs = Get-Field $v 'FileSystem' ''
        $size = Get-Field $v 'Size' 0
        $entries.Add([pscustomobject]@{
            DeviceID   = $id
            DriveType  = $(if ((Get-Field $v 'DriveType' 'Fixed') -eq 'Removable') { 2 } else { 3 })
            FileSystem = $(if ($fs) { $fs } else { $null })
            VolumeName = Get-Field $v 'FileSystemLabel' ''
            Size       = $(if ($fs) { $size } else { $null })
            FreeSpace  = $(if ($fs) { Get-Field $v 'SizeRemaining' 0 } else { $null })
        })
    }
    $entries
}

function New-LogicalDisk($e) {
    New-CimObject 'root/cimv2/Win32_LogicalDisk' ([ordered]@{
        DeviceID           = [string]$e.DeviceID
        DriveType          = [uint32](Get-Field $e 'DriveType' 3)
        FileSystem         = Get-Field $e 'FileSystem'
        VolumeName         = Get-Field $e 'VolumeName'
        Size               = As-UInt64 (Get-Field $e 'Size')
        FreeSpace          = As-UInt64 (Get-Field $e 'FreeSpace')
        VolumeSerialNumber = Get-Field $e 'VolumeSerialNumber'
        Description        = $(if ((Get-Field $e 'DriveType' 3) -eq 2) { 'Removable Disk' } else { 'Local Fixed Disk' })
    })
}

function New-DiskDrive($d) {
    New-CimObject 'root/cimv2/Win32_DiskDrive' ([ordered]@{
        Index         = [uint32]$d.Number
        DeviceID      = "\\.\PHYSICALDRIVE$($d.Number)"
        Model         = Get-Field $d 'FriendlyName'
        Caption       = Get-Field $d 'FriendlyName'
        InterfaceType = $(if ((Get-Field $d 'BusType') -eq 'USB') { 'USB' } else { 'SCSI' })
        MediaType     = $(if ((Get-Field $d 'BusType') -eq 'USB') { 'Removable Media' } else { 'Fixed hard disk media' })
        SerialNumber  = Get-Field $d 'SerialNumber'
        Size          = As-UInt64 (Get-Field $d 'Size' 0)
        Status        = Get-Field $d 'Status' 'OK'
        Partitions    = [uint32]@($script:machineForDrives.partitions | Where-Object { [uint32]$_.DiskNumber -eq [uint32]$d.Number }).Count
    })
}

# --- Storage --------------------------------------------------------------------------------

function Get-Disk {
    [CmdletBinding(DefaultParameterSetName = 'ByNumber')]
    param(
        [Parameter(ParameterSetName = 'ByNumber', Position = 0)]
        [Alias('DeviceId')]
        [uint32[]]$Number,
        [Parameter(ParameterSetName = 'ByName')]
        [string[]]$FriendlyName,
        [Parameter(ParameterSetName = 'ByName')]
        [string[]]$SerialNumber,
        [Parameter(ParameterSetName = 'ByPartition', ValueFromPipeline = $true)]
        [psobject]$Partition
    )
    begin { $machine = Read-Machine }
    process {
        $all = @($machine.disks)
        if ($PSCmdlet.ParameterSetName -eq 'ByPartition') {
            $all = @($all | Where-Object { [uint32]$_.Number -eq [uint32]$Partition.DiskNumber })
            foreach ($d in $all) { New-Disk $machine $d }
            return
        }
        if ($PSBoundParameters.ContainsKey('Number')) {
            foreach ($n in $Number) {
                $found = @($all | Where-Object { [uint32]$_.Number -eq $n })
                if ($found.Count -eq 0) { Write-NotFound $PSCmdlet 'MSFT_Disk' 'Number' $n; continue }
                foreach ($d in $found) { New-Disk $machine $d }
            }
            return
        }
        foreach ($filter in @(@('FriendlyName', $FriendlyName), @('SerialNumber', $SerialNumber))) {
            if ($null -ne $filter[1]) {
                $name = $filter[0]
                $patterns = $filter[1]
                $kept = @()
                foreach ($p in $patterns) {
                    $match = @($all | Where-Object { [string](Get-Field $_ $name) -like $p })
                    if ($match.Count -eq 0) { Write-NotFound $PSCmdlet 'MSFT_Disk' $name $p }
                    $kept += $match
                }
                $all = $kept
            }
        }
        foreach ($d in $all) { New-Disk $machine $d }
    }
}

function Get-Partition {
    [CmdletBinding(DefaultParameterSetName = 'ByNumber')]
    param(
        [Parameter(ParameterSetName = 'ByNumber', Position = 0)]
        [Alias('Number')]
        [uint32[]]$DiskNumber,
        [Parameter(ParameterSetName = 'ByNumber')]
        [uint32[]]$PartitionNumber,
        [Parameter(ParameterSetName = 'ByLetter', Mandatory = $true)]
        [char[]]$DriveLetter,
        [Parameter(ParameterSetName = 'ByDisk', ValueFromPipeline = $true)]
        [psobject]$Disk,
        [Parameter(ParameterSetName = 'ByVolume', ValueFromPipeline = $true)]
        [psobject]$Volume
    )
    begin { $machine = Read-Machine }
    process {
        $all = @($machine.partitions)
        switch ($PSCmdlet.ParameterSetName) {
            'ByLetter' {
                foreach ($l in $DriveLetter) {
                    $found = @($all | Where-Object { [string](Get-Field $_ 'DriveLetter') -eq [string]$l })
                    if ($found.Count -eq 0) { Write-NotFound $PSCmdlet 'MSFT_Partition' 'DriveLetter' $l; continue }
                    foreach ($p in $found) { New-Partition $p }
                }
                return
            }
            'ByDisk' { $DiskNumber = @([uint32]$Disk.Number) }
            'ByVolume' {
                $l = [string]$Volume.DriveLetter
                foreach ($p in @($all | Where-Object { $l -and [string](Get-Field $_ 'DriveLetter') -eq $l })) { New-Partition $p }
                return
            }
        }
        if ($null -ne $DiskNumber) {
            foreach ($n in $DiskNumber) {
                $found = @($all | Where-Object { [uint32]$_.DiskNumber -eq $n })
                if ($null -ne $PartitionNumber) {
                    $found = @($found | Where-Object { $PartitionNumber -contains [uint32](Get-Field $_ 'PartitionNumber' 1) })
                }
                if ($found.Count -eq 0) { Write-NotFound $PSCmdlet 'MSFT_Partition' 'DiskNumber' $n; continue }
                foreach ($p in ($found | Sort-Object { [uint32](Get-Field $_ 'PartitionNumber' 1) })) { New-Partition $p }
            }
            return
        }
        foreach ($p in $all) { New-Partition $p }
    }
}

function Get-Volume {
    [CmdletBinding(DefaultParameterSetName = 'ByLetter')]
    param(
        [Parameter(ParameterSetName = 'ByLetter', Position = 0)]
        [char[]]$DriveLetter,
        [Parameter(ParameterSetName = 'ByLabel')]
        [string[]]$FileSystemLabel,
        [Parameter(ParameterSetName = 'ByPartition', ValueFromPipeline = $true)]
        [psobject]$Partition
    )
    begin { $machine = Read-Machine }
    process {
        $all = @($machine.volumes)
        if ($PSCmdlet.ParameterSetName -eq 'ByPartition') {
            $l = [string]$Partition.DriveLetter
            $found = @($all | Where-Object { $l -match '^[A-Za-z]$' -and [string](Get-Field $_ 'DriveLetter') -eq $l })
            if ($found.Count -eq 0) { Write-NotFound $PSCmdlet 'MSFT_Volume' 'DriveLetter' $l }
            foreach ($v in $found) { New-Volume $v }
            return
        }
        if ($PSBoundParameters.ContainsKey('DriveLetter')) {
            foreach ($l in $DriveLetter) {
                $found = @($all | Where-Object { [string](Get-Field $_ 'DriveLetter') -eq [string]$l })
                if ($found.Count -eq 0) { Write-NotFound $PSCmdlet 'MSFT_Volume' 'DriveLetter' $l; continue }
                foreach ($v in $found) { New-Volume $v }
            }
            return
        }
        if ($PSBoundParameters.ContainsKey('FileSystemLabel')) {
            foreach ($label in $FileSystemLabel) {
                $found = @($all | Where-Object { [string](Get-Field $_ 'FileSystemLabel') -like $label })
                if ($found.Count -eq 0) { Write-NotFound $PSCmdlet 'MSFT_Volume' 'FileSystemLabel' $label; continue }
                foreach ($v in $found) { New-Volume $v }
            }
            return
        }
        foreach ($v in $all) { New-Volume $v }
    }
}

# The FileSystem provider's drives: one per lettered volume, and the machine's "ps_drives"
# (network drives, SUBST drives, a card reader slot without a card), which Get-Volume does not
# list. From the Get-PSDrive reference (Microsoft.PowerShell.Management) and about_FileSystem_Provider:
# the provider exposes every logical drive, mapped network drives included. Other providers'
# drives come from the real cmdlet.
function Get-PSDrive {
    [CmdletBinding()]
    param(
        [Parameter(Position = 0)][string[]]$Name,
        [string[]]$PSProvider,
        [string]$Scope
    )
    if (-not $PSProvider -or @($PSProvider | Where-Object { $_ -ne 'FileSystem' }).Count -gt 0) {
        Microsoft.PowerShell.Management\Get-PSDrive @PSBoundParameters
        return
    }
    $machine = Read-Machine
    $letters = @($machine.volumes | ForEach-Object { [string](Get-Field $_ 'DriveLetter') } | Where-Object { $_ -match '^[A-Za-z]$' })
    $letters += @((Get-Field $machine 'ps_drives' @()) | Where-Object { $_ } | ForEach-Object { [string]$_.Name })
    foreach ($l in ($letters | Where-Object { $_ -match '^[A-Za-z]$' } | Sort-Object -Unique)) {
        if ($Name -and $Name -notcontains $l) { continue }
        [pscustomobject]@{ Name = $l; Provider = 'Microsoft.PowerShell.Core\FileSystem'; Root = ($l + ':\') }
    }
}

function Find-DiskEntry($cmdlet, $machine, [uint32]$number) {
    $entry = @($machine.disks | Where-Object { [uint32]$_.Number -eq $number }) | Select-Object -First 1
    if ($null -eq $entry) { Write-NotFound $cmdlet 'MSFT_Disk' 'Number' $number }
    $entry
}

function Set-EntryField($entry, [string]$name, $value) {
    if ($entry.PSObject.Properties.Name -contains $name) { $entry.$name = $value }
    else { $entry | Add-Member -NotePropertyName $name -NotePropertyValue $value }
}

# The real Set-Disk takes one change per call: -IsOffline, -IsReadOnly and the signature
# group are separate parameter sets.
function Set-Disk {
    [CmdletBinding(DefaultParameterSetName = 'Offline')]
    param(
        [Parameter(Position = 0)]
        [uint32]$Number,
        [Parameter(ValueFromPipeline = $true)]
        [psobject]$InputObject,
        [Parameter(ParameterSetName = 'Offline', Mandatory = $true)]
        [bool]$IsOffline,
        [Parameter(ParameterSetName = 'ReadOnly', Mandatory = $true)]
        [bool]$IsReadOnly,
        [Parameter(ParameterSetName = 'Style', Mandatory = $true)]
        [PartitionStyle]$PartitionStyle
    )
    process {
        $machine = Read-Machine
        if ($PSBoundParameters.ContainsKey('InputObject')) { $Number = [uint32]$InputObject.Number }
        elseif (-not $PSBoundParameters.ContainsKey('Number')) {
            Write-StandInError $PSCmdlet 'Set-Disk needs -Number or an input disk.' 'MissingNumber' InvalidArgument $null
            return
        }
        $entry = Find-DiskEntry $PSCmdlet $machine $Number
        if ($null -eq $entry) { return }
        $change = [ordered]@{ cmdlet = 'Set-Disk'; Number = [int]$Number }
        switch ($PSCmdlet.ParameterSetName) {
            'Offline' { $change.IsOffline = $IsOffline }
            'ReadOnly' { $change.IsReadOnly = $IsReadOnly }
            'Style' { $change.PartitionStyle = [string]$PartitionStyle }
        }
        Write-Change $change
        if (Write-ConfiguredFailure $PSCmdlet $machine 'Set-Disk') { return }
        foreach ($key in @($change.Keys | Where-Object { $_ -notin 'cmdlet', 'Number' })) {
            Set-EntryField $entry $key $change[$key]
        }
        Save-Machine $machine
    }
}

function Test-LetterInUse($machine, [string]$letter) {
    @($machine.partitions | Where-Object { [string](Get-Field $_ 'DriveLetter') -eq $letter }).Count -gt 0
}

function Set-PartitionLetter($cmdlet, $machine, $entry, [string]$new) {
    if (Test-LetterInUse $machine $new) {
        Write-StandInError $cmdlet 'The requested access path is already in use.' 'StorageWMI 42002' InvalidOperation $new 'مسار الوصول المطلوب قيد الاستخدام بالفعل.'
        return $false
    }
    $old = [string](Get-Field $entry 'DriveLetter')
    Set-EntryField $entry 'DriveLetter' $new
    foreach ($v in @($machine.volumes | Where-Object { $old -and [string](Get-Field $_ 'DriveLetter') -eq $old })) {
        Set-EntryField $v 'DriveLetter' $new
    }
    if (-not $old) {
        foreach ($v in @($machine.volumes | Where-Object {
                    [uint32](Get-Field $_ 'DiskNumber' 4294967295) -eq [uint32]$entry.DiskNumber -and
                    [uint32](Get-Field $_ 'PartitionNumber' 1) -eq [uint32](Get-Field $entry 'PartitionNumber' 1) })) {
            Set-EntryField $v 'DriveLetter' $new
        }
    }
    Save-Machine $machine
    $true
}

function Find-PartitionEntry($cmdlet, $machine, $letter, $disk, $part) {
    if ($null -ne $letter) {
        $entry = @($machine.partitions | Where-Object { [string](Get-Field $_ 'DriveLetter') -eq [string]$letter }) | Select-Object -First 1
        if ($null -eq $entry) { Write-NotFound $cmdlet 'MSFT_Partition' 'DriveLetter' $letter }
        return $entry
    }
    $entry = @($machine.partitions | Where-Object {
            [uint32]$_.DiskNumber -eq $disk -and [uint32](Get-Field $_ 'PartitionNumber' 1) -eq $part }) | Select-Object -First 1
    if ($null -eq $entry) { Write-NotFound $cmdlet 'MSFT_Partition' 'DiskNumber' $disk }
    $entry
}

function Set-Partition {
    [CmdletBinding(DefaultParameterSetName = 'ByNumber')]
    param(
        [Parameter(ParameterSetName = 'ByLetter', Mandatory = $true)]
        [char]$DriveLetter,
        [Parameter(ParameterSetName = 'ByNumber', Mandatory = $true)]
        [uint32]$DiskNumber,
        [Parameter(ParameterSetName = 'ByNumber', Mandatory = $true)]
        [uint32]$PartitionNumber,
        [Parameter(ParameterSetName = 'ByObject', ValueFromPipeline = $true, Mandatory = $true)]
        [psobject]$InputObject,
        [char]$NewDriveLetter,
        [bool]$IsReadOnly,
        [bool]$IsOffline
    )
    process {
        $machine = Read-Machine
        $letter = $null
        if ($PSCmdlet.ParameterSetName -eq 'ByLetter') { $letter = $DriveLetter }
        if ($PSCmdlet.ParameterSetName -eq 'ByObject') {
            $DiskNumber = [uint32]$InputObject.DiskNumber
            $PartitionNumber = [uint32]$InputObject.PartitionNumber
        }
        $entry = Find-PartitionEntry $PSCmdlet $machine $letter $DiskNumber $PartitionNumber
        if ($null -eq $entry) { return }
        $change = [ordered]@{ cmdlet = 'Set-Partition'; DiskNumber = [int]$entry.DiskNumber
            PartitionNumber = [int](Get-Field $entry 'PartitionNumber' 1) }
        foreach ($name in 'NewDriveLetter', 'IsReadOnly', 'IsOffline') {
            if ($PSBoundParameters.ContainsKey($name)) { $change[$name] = $(if ($name -eq 'NewDriveLetter') { [string]$NewDriveLetter } else { $PSBoundParameters[$name] }) }
        }
        Write-Change $change
        if (Write-ConfiguredFailure $PSCmdlet $machine 'Set-Partition') { return }
        if ($PSBoundParameters.ContainsKey('NewDriveLetter')) {
            [void](Set-PartitionLetter $PSCmdlet $machine $entry ([string]$NewDriveLetter).ToUpperInvariant())
        }
    }
}

function Add-PartitionAccessPath {
    [CmdletBinding(DefaultParameterSetName = 'ByNumber')]
    param(
        [Parameter(ParameterSetName = 'ByLetter', Mandatory = $true)]
        [char]$DriveLetter,
        [Parameter(ParameterSetName = 'ByNumber', Mandatory = $true)]
        [uint32]$DiskNumber,
        [Parameter(ParameterSetName = 'ByNumber', Mandatory = $true)]
        [uint32]$PartitionNumber,
        [Parameter(ParameterSetName = 'ByObject', ValueFromPipeline = $true, Mandatory = $true)]
        [psobject]$InputObject,
        [string]$AccessPath,
        [switch]$AssignDriveLetter,
        [switch]$PassThru
    )
    process {
        $machine = Read-Machine
        $letter = $null
        if ($PSCmdlet.ParameterSetName -eq 'ByLetter') { $letter = $DriveLetter }
        if ($PSCmdlet.ParameterSetName -eq 'ByObject') {
            $DiskNumber = [uint32]$InputObject.DiskNumber
            $PartitionNumber = [uint32]$InputObject.PartitionNumber
        }
        $entry = Find-PartitionEntry $PSCmdlet $machine $letter $DiskNumber $PartitionNumber
        if ($null -eq $entry) { return }
        $change = [ordered]@{ cmdlet = 'Add-PartitionAccessPath'; DiskNumber = [int]$entry.DiskNumber
            PartitionNumber = [int](Get-Field $entry 'PartitionNumber' 1) }
        if ($AssignDriveLetter) { $change.AssignDriveLetter = $true }
        if ($AccessPath) { $change.AccessPath = $AccessPath }
        Write-Change $change
        if (Write-ConfiguredFailure $PSCmdlet $machine 'Add-PartitionAccessPath') { return }
        $new = $null
        if ($AssignDriveLetter) {
            $new = [string](@(68..90 | ForEach-Object { [string][char]$_ } | Where-Object { -not (Test-LetterInUse $machine $_) }) | Select-Object -First 1)
        } elseif ($AccessPath -match '^([A-Za-z]):\\?$') {
            $new = $Matches[1].ToUpperInvariant()
        }
        if ($new) {
            if (-not (Set-PartitionLetter $PSCmdlet $machine $entry $new)) { return }
        }
        if ($PassThru) { New-Partition $entry }
    }
}

function Get-PhysicalDisk {
    [CmdletBinding()]
    param(
        [string[]]$FriendlyName,
        [string[]]$SerialNumber,
        [Parameter(ValueFromPipeline = $true)]
        [psobject]$Disk
    )
    begin { $machine = Read-Machine }
    process {
        $all = @($machine.disks)
        if ($null -ne $Disk) { $all = @($all | Where-Object { [uint32]$_.Number -eq [uint32]$Disk.Number }) }
        if ($null -ne $FriendlyName) { $all = @($all | Where-Object { $n = [string](Get-Field $_ 'FriendlyName'); @($FriendlyName | Where-Object { $n -like $_ }).Count -gt 0 }) }
        if ($null -ne $SerialNumber) { $all = @($all | Where-Object { $SerialNumber -contains [string](Get-Field $_ 'SerialNumber') }) }
        foreach ($d in $all) {
            New-CimObject 'ROOT/Microsoft/Windows/Storage/MSFT_PhysicalDisk' ([ordered]@{
                DeviceId          = [string]$d.Number
                FriendlyName      = Get-Field $d 'FriendlyName'
                SerialNumber      = Get-Field $d 'SerialNumber'
                MediaType         = [MediaType](Get-Field $d 'MediaType' 'Unspecified')
                BusType           = [BusType](Get-Field $d 'BusType' 'Unknown')
                HealthStatus      = [HealthStatus](Get-Field $d 'HealthStatus' 'Healthy')
                OperationalStatus = [OperationalStatus](Get-Field $d 'OperationalStatus' 'Online')
                Size              = As-UInt64 (Get-Field $d 'Size' 0)
                CanPool           = $false
            })
        }
    }
}

function Get-StorageReliabilityCounter {
    [CmdletBinding()]
    param(
        [Parameter(ValueFromPipeline = $true, Mandatory = $true)]
        [psobject]$PhysicalDisk
    )
    begin { $machine = Read-Machine }
    process {
        $d = @($machine.disks | Where-Object { [string]$_.Number -eq [string]$PhysicalDisk.DeviceId }) | Select-Object -First 1
        $counters = Get-Field $d 'Reliability'
        if ($null -eq $counters) {
            Write-StandInError $PSCmdlet 'The requested operation is not supported.' 'StorageWMI 1' NotImplemented $PhysicalDisk.DeviceId 'العملية المطلوبة غير مدعومة.'
            return
        }
        $properties = [ordered]@{ DeviceId = [string]$d.Number }
        foreach ($name in 'Temperature', 'TemperatureMax', 'Wear', 'ReadErrorsTotal', 'ReadErrorsUncorrected', 'WriteErrorsTotal', 'WriteErrorsUncorrected', 'PowerOnHours', 'StartStopCycleCount') {
            $properties[$name] = Get-Field $counters $name
        }
        New-CimObject 'ROOT/Microsoft/Windows/Storage/MSFT_StorageReliabilityCounter' $properties
    }
}

# --- CIM ------------------------------------------------------------------------------------

# The WQL the scripts use: clauses "Name = 'text'", "Name = 2" or "Name <> ..." joined by AND.
# Anything else is refused, so a script that relies on more shows up here.
function ConvertFrom-WqlFilter($cmdlet, [string]$filter) {
    $tests = @()
    if (-not $filter) { return , $tests }
    foreach ($clause in ($filter -split '\s+AND\s+')) {
        if ($clause -match "^\s*(\w+)\s*(=|<>|!=)\s*(?:'((?:[^']|'')*)'|""([^""]*)""|(-?\d+)|(TRUE|FALSE))\s*$") {
            $value = if ($null -ne $Matches[3]) { $Matches[3] -replace "''", "'" }
            elseif ($null -ne $Matches[4]) { $Matches[4] }
            elseif ($null -ne $Matches[5]) { [int64]$Matches[5] }
            else { $Matches[6] -eq 'TRUE' }
            $tests += , @($Matches[1], ($Matches[2] -eq '='), $value)
        } else {
            Write-StandInError $cmdlet 'Invalid query ' 'HRESULT 0x80041017,Microsoft.Management.Infrastructure.CimCmdlets.GetCimInstanceCommand' InvalidArgument $filter
            return $null
        }
    }
    , $tests
}

function Get-CimInstance {
    [CmdletBinding(DefaultParameterSetName = 'ClassNameComputerSet')]
    param(
        [Parameter(ParameterSetName = 'ClassNameComputerSet', Position = 0, Mandatory = $true)]
        [string]$ClassName,
        [Parameter(ParameterSetName = 'ClassNameComputerSet')]
        [string]$Filter,
        [Parameter(ParameterSetName = 'QueryComputerSet', Mandatory = $true)]
        [string]$Query,
        [string]$Namespace = 'root/cimv2',
        [string[]]$Property
    )
    $machine = Read-Machine
    if ($PSCmdlet.ParameterSetName -eq 'QueryComputerSet') {
        if ($Query -match '^\s*SELECT\s+.+?\s+FROM\s+(\w+)(?:\s+WHERE\s+(.+))?\s*$') {
            $ClassName = $Matches[1]
            $Filter = $Matches[2]
        } else {
            Write-StandInError $PSCmdlet 'Invalid query ' 'HRESULT 0x80041017,Microsoft.Management.Infrastructure.CimCmdlets.GetCimInstanceCommand' InvalidArgument $Query
            return
        }
    }
    $tests = ConvertFrom-WqlFilter $PSCmdlet $Filter
    if ($null -eq $tests) { return }
    $script:machineForDrives = $machine
    $objects = switch ($ClassName) {
        'Win32_LogicalDisk' { foreach ($e in (Get-LogicalDiskEntries $machine)) { New-LogicalDisk $e } }
        'Win32_DiskDrive' { foreach ($d in $machine.disks) { New-DiskDrive $d } }
        'MSFT_Disk' { foreach ($d in $machine.disks) { New-Disk $machine $d } }
        default {
            Write-StandInError $PSCmdlet 'Invalid class ' 'HRESULT 0x80041010,Microsoft.Management.Infrastructure.CimCmdlets.GetCimInstanceCommand' ObjectNotFound $ClassName
            return
        }
    }
    foreach ($o in $objects) {
        $keep = $true
        foreach ($t in $tests) {
            $actual = $o.($t[0])
            $equal = if ($t[2] -is [string]) { [string]$actual -eq $t[2] } else { $null -ne $actual -and $actual -eq $t[2] }
            if ($equal -ne $t[1]) { $keep = $false }
        }
        if ($keep) { $o }
    }
}

# --- Defender -------------------------------------------------------------------------------

function Get-DefenderEntry($cmdlet, $machine) {
    $defender = Get-Field $machine 'defender'
    if ($null -eq $defender -or -not (Get-Field $defender 'available' $true)) {
        Write-StandInError $cmdlet 'Operation failed with the following error: 0x800106ba' 'HRESULT 0x800106ba' NotSpecified $null 'فشلت العملية بسبب الخطأ التالي: 0x800106ba'
        return $null
    }
    $defender
}

function New-ThreatDetection($t) {
    $time = [datetime]::Parse([string](Get-Field $t 'InitialDetectionTime' '2026-01-01T00:00:00'), [cultureinfo]::InvariantCulture)
    New-CimObject 'ROOT/Microsoft/Windows/Defender/MSFT_MpThreatDetection' ([ordered]@{
        ThreatID             = [int64](Get-Field $t 'ThreatID' 2147519003)
        ThreatStatusID       = [byte](Get-Field $t 'ThreatStatusID' 1)
        ActionSuccess        = [bool](Get-Field $t 'ActionSuccess' $true)
        Resources            = [string[]]@(Get-Field $t 'Resources' @())
        InitialDetectionTime = $time
        DetectionSourceTypeID = [byte](Get-Field $t 'DetectionSourceTypeID' 3)
        ProcessName          = Get-Field $t 'ProcessName' 'Unknown'
    })
}

function Start-MpScan {
    [CmdletBinding()]
    param(
        [ValidateSet('FullScan', 'QuickScan', 'CustomScan')]
        [string]$ScanType = 'QuickScan',
        [string]$ScanPath,
        [switch]$AsJob
    )
    $machine = Read-Machine
    $change = [ordered]@{ cmdlet = 'Start-MpScan'; ScanType = $ScanType }
    if ($PSBoundParameters.ContainsKey('ScanPath')) { $change.ScanPath = $ScanPath }
    Write-Change $change
    $defender = Get-DefenderEntry $PSCmdlet $machine
    if ($null -eq $defender) { return }
    if ($ScanType -eq 'CustomScan' -and -not $ScanPath) {
        Write-StandInError $PSCmdlet 'Operation failed with the following error: 0x80070057' 'HRESULT 0x80070057' InvalidArgument $null 'فشلت العملية بسبب الخطأ التالي: 0x80070057'
        return
    }
    if (Write-ConfiguredFailure $PSCmdlet $machine 'Start-MpScan') { return }
    # What this scan finds is detected now.
    $found = @(Get-Field $defender 'threats_found' @())
    foreach ($t in $found) {
        if ($null -eq (Get-Field $t 'InitialDetectionTime')) {
            Set-EntryField $t 'InitialDetectionTime' ([datetime]::UtcNow.ToString('o'))
        }
    }
    if ($found.Count -gt 0) {
        Set-EntryField $defender 'detections' (@(Get-Field $defender 'detections' @()) + $found)
        Set-EntryField $defender 'threats_found' @()
        Save-Machine $machine
    }
}

function Get-MpThreatDetection {
    [CmdletBinding()]
    param([int64[]]$ThreatID)
    $machine = Read-Machine
    $defender = Get-DefenderEntry $PSCmdlet $machine
    if ($null -eq $defender) { return }
    foreach ($t in @(Get-Field $defender 'detections' @())) {
        if ($null -eq $ThreatID -or $ThreatID -contains [int64](Get-Field $t 'ThreatID' 2147519003)) { New-ThreatDetection $t }
    }
}

function Get-MpThreat {
    [CmdletBinding()]
    param([int64[]]$ThreatID)
    $machine = Read-Machine
    $defender = Get-DefenderEntry $PSCmdlet $machine
    if ($null -eq $defender) { return }
    foreach ($t in @(Get-Field $defender 'detections' @())) {
        New-CimObject 'ROOT/Microsoft/Windows/Defender/MSFT_MpThreat' ([ordered]@{
            ThreatID   = [int64](Get-Field $t 'ThreatID' 2147519003)
            ThreatName = Get-Field $t 'ThreatName' 'Virus:DOS/EICAR_Test_File'
            SeverityID = [byte](Get-Field $t 'SeverityID' 5)
            Resources  = [string[]]@(Get-Field $t 'Resources' @())
            IsActive   = [bool](Get-Field $t 'IsActive' $false)
        })
    }
}

function Get-MpComputerStatus {
    [CmdletBinding()]
    param()
    $machine = Read-Machine
    $defender = Get-DefenderEntry $PSCmdlet $machine
    if ($null -eq $defender) { return }
    New-CimObject 'ROOT/Microsoft/Windows/Defender/MSFT_MpComputerStatus' ([ordered]@{
        AMServiceEnabled          = [bool](Get-Field $defender 'AMServiceEnabled' $true)
        AntivirusEnabled          = [bool](Get-Field $defender 'AntivirusEnabled' $true)
        RealTimeProtectionEnabled = [bool](Get-Field $defender 'RealTimeProtectionEnabled' $true)
        AntivirusSignatureVersion = [string](Get-Field $defender 'AntivirusSignatureVersion' '1.401.0.0')
    })
}

# --- Processes ------------------------------------------------------------------------------

# Windows starts the program (with -Verb RunAs after the elevation prompt); here the request
# is recorded and nothing is started.
function Start-Process {
    [CmdletBinding()]
    param(
        [Parameter(Position = 0, Mandatory = $true)]
        [string]$FilePath,
        [Parameter(Position = 1)]
        [string[]]$ArgumentList,
        [string]$WorkingDirectory,
        [string]$Verb,
        [string]$WindowStyle,
        [switch]$Wait,
        [switch]$PassThru,
        [switch]$NoNewWindow
    )
    $machine = Read-Machine
    $change = [ordered]@{ cmdlet = 'Start-Process'; FilePath = $FilePath }
    foreach ($name in 'ArgumentList', 'WorkingDirectory', 'Verb', 'WindowStyle') {
        if ($PSBoundParameters.ContainsKey($name)) { $change[$name] = $PSBoundParameters[$name] }
    }
    Write-Change $change
    if (Write-ConfiguredFailure $PSCmdlet $machine 'Start-Process') { return }
    if ($PassThru) { [pscustomobject]@{ Id = 4242; ExitCode = 0; HasExited = $true } }
}
